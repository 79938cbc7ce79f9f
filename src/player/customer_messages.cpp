#include "player/customer_messages.h"

#include "framework/containers.h"
#include "framework/xml_file.h"
#include "platform/text.h"
#include "zvmp/events.h"

namespace zvmp {
namespace {

constexpr size_t kLongestName = 30;
constexpr int32_t kAnyWord = -1;
constexpr std::u16string_view kPassWparam = u"WPARAM";
constexpr std::u16string_view kPassLparam = u"LPARAM";
constexpr std::u16string_view kReplyCommand = u"BackCustMsg";
constexpr uint32_t kUnknownCommand = ZVMP_EV_InternalBase;

struct CommandRow {
  std::u16string_view name;
  uint32_t code;
};

constexpr CommandRow kCommands[] = {
    {u"MediaPlayerHide", ZVMP_EV_HOST_Hide},
    {u"MediaPlayerShow", ZVMP_EV_HOST_Show},
    {u"APP_Quit", ZVMP_EV_HOST_Quit},
    {u"MediaPlayerFileSwitch", ZVMP_EV_HOST_FileSwitch},
    {u"MediaPlayerStop", ZVMP_EV_CMD_MediaPlayerStop},
    {u"MediaPlayerPlay", ZVMP_EV_CMD_MediaPlayerPlay},
    {u"MediaPlayerPause", ZVMP_EV_CMD_MediaPlayerPause},
    {u"MediaPlayerResume", ZVMP_EV_CMD_MediaPlayerResume},
    {u"MediaPlayerVideoOff", ZVMP_EV_CMD_MediaPlayerVideoOff},
    {u"MediaPlayerVideoOn", ZVMP_EV_CMD_MediaPlayerVideoOn},
    {u"MediaPlayerAudioOff", ZVMP_EV_CMD_MediaPlayerAudioOff},
    {u"MediaPlayerAudioOn", ZVMP_EV_CMD_MediaPlayerAudioOn},
    {u"MediaPlayerFileSeek", ZVMP_EV_CMD_MediaPlayerFileSeek},
};

int32_t NumberIn(std::u16string_view text) { return TakeDecimal(text).value_or(0); }

int32_t Number(const XmlElement& element, std::string_view attribute) {
  return NumberIn(element.WideAttribute(attribute).value_or(u""));
}

uint32_t Unsigned(const XmlElement& element, std::string_view attribute) {
  return static_cast<uint32_t>(Number(element, attribute));
}

/// A name that is too long counts as absent.
std::u16string Name(const XmlElement& element, std::string_view attribute) {
  std::u16string name = element.WideAttribute(attribute).value_or(u"");
  return name.size() <= kLongestName ? name : u"";
}

}  // namespace

bool CustomerMessages::Allowance::Take() {
  if (limit != 0 && used >= limit) return false;
  ++used;
  return true;
}

bool CustomerMessages::Action::Matches(const platform::WindowMessage& received) const {
  const auto fits = [](int32_t wanted, uintptr_t word) {
    return wanted == kAnyWord || wanted == static_cast<int32_t>(word);
  };
  return (passed_word == kPassWparam || fits(wparam, received.wparam)) &&
         (passed_word == kPassLparam || fits(lparam, received.lparam));
}

uintptr_t CustomerMessages::Action::Parameter(const platform::WindowMessage& received) const {
  if (passed_word == kPassWparam) return received.wparam;
  return passed_word == kPassLparam ? received.lparam : 0;
}

HRESULT CustomerMessages::LoadCustomerMessages(std::u16string_view path) {
  messages_.clear();
  const auto root = ParseXmlFile(path);
  if (!root || root->name != "CustomerMessage") return E_FAIL;
  for (const XmlElement& child : root->children) {
    if (child.name == "Message") messages_.push_back(ReadMessage(child));
  }
  return S_OK;
}

CustomerMessages::Message CustomerMessages::ReadMessage(const XmlElement& element) {
  Message message = {.id = Unsigned(element, "id"),
                     .name = Name(element, "String"),
                     .unblocks = Name(element, "UnblockMessage"),
                     .allowance = {Unsigned(element, "MessageLimit")}};
  for (const XmlElement& child : element.children) {
    if (child.name == "action") message.actions.push_back(ReadAction(child));
  }
  return message;
}

CustomerMessages::Action CustomerMessages::ReadAction(const XmlElement& element) {
  Action action = {.id = Number(element, "id"),
                   .wparam = Number(element, "wParam"),
                   .lparam = Number(element, "lParam"),
                   .passed_word = Name(element, "value"),
                   .command = Name(element, "action_str"),
                   .unblocks = Number(element, "unblock_action"),
                   .allowance = {Unsigned(element, "act_limit")}};
  for (const XmlElement& child : element.children) {
    if (action.command != kReplyCommand || child.name != "CustMsg") continue;
    action.replies.push_back(
        {Unsigned(child, "id"), Name(child, "String"), Number(child, "wParam"), Number(child, "lParam")});
  }
  return action;
}

void CustomerMessages::RegisterCustomerMessages() {
  const auto number = [](auto& record) {
    if (record.id == 0) record.id = platform::RegisterWindowMessage(record.name);
  };
  for (Message& message : messages_) {
    number(message);
    for (Action& action : message.actions) std::ranges::for_each(action.replies, number);
  }
}

CustomerMessages::Response CustomerMessages::HandleCustomerMessage(const platform::WindowMessage& received) {
  Response response;
  for (Message& message : messages_) {
    if (message.id != received.id) continue;
    if (quit_ || !message.allowance.Take()) break;
    if (!message.unblocks.empty()) Unblock(message.unblocks);
    RunActions(message, received, response);
  }
  return response;
}

void CustomerMessages::Unblock(std::u16string_view id_or_name) {
  const auto id = static_cast<uint32_t>(NumberIn(id_or_name));
  Message* message =
      id != 0 ? FindRow(messages_, &Message::id, id) : FindRow(messages_, &Message::name, id_or_name);
  if (message != nullptr) message->allowance.used = 0;
}

void CustomerMessages::RunActions(Message& message, const platform::WindowMessage& received, Response& response) {
  for (Action& action : message.actions) {
    if (!action.Matches(received) || !action.allowance.Take()) continue;
    if (action.unblocks != 0 && action.unblocks != action.id) {
      if (Action* other = FindRow(message.actions, &Action::id, action.unblocks)) other->allowance.used = 0;
    }
    for (const Reply& reply : action.replies) {
      if (reply.id == 0) continue;
      response.replies.push_back(
          {reply.id, static_cast<uintptr_t>(reply.wparam), static_cast<uintptr_t>(reply.lparam)});
    }
    if (action.command == kReplyCommand) continue;

    const CommandRow* row = FindRow(kCommands, &CommandRow::name, std::u16string_view(action.command));
    const uint32_t code = row != nullptr ? row->code : kUnknownCommand;
    if (PassesNesting(code)) response.commands.push_back({code, action.Parameter(received)});
    quit_ = code == ZVMP_EV_HOST_Quit;
    if (quit_) return;
  }
}

// Several senders may each stop or pause playback, which goes on only when the last of them lets it.
bool CustomerMessages::PassesNesting(uint32_t code) {
  switch (code) {
    case ZVMP_EV_CMD_MediaPlayerStop: return stops_++ == 0;
    case ZVMP_EV_CMD_MediaPlayerPlay: return stops_ > 0 && --stops_ == 0;
    case ZVMP_EV_CMD_MediaPlayerPause: return pauses_++ == 0;
    case ZVMP_EV_CMD_MediaPlayerResume: return pauses_ > 0 && --pauses_ == 0;
    default: return true;
  }
}

}  // namespace zvmp
