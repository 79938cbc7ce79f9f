// The window messages by which others steer the player, as "CustomerMessage.xml" lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/message_window.h"
#include "zvmp/result.h"

namespace zvmp {

struct XmlElement;

/// Decides what a message leads to, and leaves the doing to its owner. It has no lock.
class CustomerMessages {
 public:
  struct Command {
    uint32_t code = 0;
    uintptr_t parameter = 0;
  };
  struct Response {
    std::vector<Command> commands;
    std::vector<platform::WindowMessage> replies;
  };

  /// Replaces the messages. E_FAIL, leaving none, for a file that is missing, malformed or of another kind.
  HRESULT LoadCustomerMessages(std::u16string_view path);
  /// Gives a number to each message and reply that has only a name.
  void RegisterCustomerMessages();
  Response HandleCustomerMessage(const platform::WindowMessage& received);

 private:
  /// How often something may happen before it has to be unblocked.
  struct Allowance {
    uint32_t limit = 0;  ///< 0 for none.
    uint32_t used = 0;

    bool Take();
  };

  struct Reply {
    uint32_t id = 0;
    std::u16string name;
    int32_t wparam = 0;
    int32_t lparam = 0;
  };

  struct Action {
    int32_t id = 0;
    int32_t wparam = 0;
    int32_t lparam = 0;
    std::u16string passed_word;
    std::u16string command;
    int32_t unblocks = 0;
    Allowance allowance;
    std::vector<Reply> replies;

    bool Matches(const platform::WindowMessage& received) const;
    uintptr_t Parameter(const platform::WindowMessage& received) const;
  };

  struct Message {
    uint32_t id = 0;
    std::u16string name;
    std::u16string unblocks;
    Allowance allowance;
    std::vector<Action> actions;
  };

  static Message ReadMessage(const XmlElement& element);
  static Action ReadAction(const XmlElement& element);

  void Unblock(std::u16string_view id_or_name);
  void RunActions(Message& message, const platform::WindowMessage& received, Response& response);
  bool PassesNesting(uint32_t code);

  std::vector<Message> messages_;
  uint32_t stops_ = 0;
  uint32_t pauses_ = 0;
  bool quit_ = false;
};

}  // namespace zvmp
