/*
 * Builds the service tree from the sessions' decoded fragments. BuildEsgServiceTree makes a
 * provider for each session that has a fragment store; BuildServices then joins the services to
 * their acquisitions, SDP streams and schedule events, and the events to their content. Where a
 * record holds a list of references or texts, the first one counts. Budgets for the provider and
 * for the whole tree bound the result, so a tree may be cut short, but what was built is kept.
 * ParseEsgDateTime turns the events' times into UTC.
 */
#include "esg/tree_builder.h"

#include <unordered_map>

#include "esg/ascii.h"
#include "esg/core.h"
#include "esg/fragment/side_files.h"
#include "platform/calendar.h"
#include "platform/text.h"

namespace zvmp::esg {
namespace {

/// Services may share their events and their SDP, so a tree could be far larger than its fragments.
constexpr size_t kMaxProviderNodes = 1 << 18;
constexpr size_t kMaxProviderSdpBytes = kMaxContainerBytes;

constexpr size_t kMaxTextLength = 259;

LangString MakeLangString(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Cut before converting, to bound the work. 4 * 259 = 1036 bytes of UTF-8 give more than 259
  // units, so a character split by this cut lies in the part that is dropped below.
  std::u16string text = ToUtf16(utf8.substr(0, 4 * kMaxTextLength));
  if (text.size() > kMaxTextLength) {
    // If unit 259 is a low surrogate, its high half is unit 258 and would be left alone; the text
    // then ends after 258 units.
    text.resize(kMaxTextLength - (IsLowSurrogate(text[kMaxTextLength]) ? 1 : 0));
  }
  return {std::move(text), kLanguageNotGiven};
}

template <typename Node>
LangString FirstText(const std::vector<Node>& nodes) {
  return nodes.empty() ? LangString() : MakeLangString(nodes.front().text);
}

template <typename Ref>
std::string_view FirstId(const std::vector<Ref>& refs) {
  return refs.empty() ? std::string_view() : refs.front().id_ref;
}

EsgServiceType MapServiceTypeCode(const EsgServiceRecord& service) {
  constexpr std::string_view kScheme = "urn:dvb:ipdc:esg:cs:ServiceTypeCS:";
  constexpr std::string_view kTerms[] = {"1.1", "1.2", "1.3", "1.3.1", "1.3.1.1", "1.3.1.2", "1.3.2"};
  const std::string_view href =
      service.service_type.empty() ? std::string_view() : service.service_type.front().href;
  const auto term =
      href.starts_with(kScheme) ? std::ranges::find(kTerms, href.substr(kScheme.size())) : std::end(kTerms);
  if (term == std::end(kTerms)) return EsgServiceType::kUnknown;
  // Relies on kTerms and the enumerators standing in the same order: "1.3.1" is entry 3, so 201 +
  // 3 = 204, which is kDownloadTerm131.
  return static_cast<EsgServiceType>(static_cast<int>(EsgServiceType::kTelevision) + (term - kTerms));
}

std::u16string LogoPath(const EsgServiceRecord& service, const std::string& folder_name) {
  const bool has_image = !service.service_logo.empty() && service.service_logo.front().title_image;
  const auto file = has_image ? SafeFileName(service.service_logo.front().title_image->media_uri) : std::nullopt;
  return ToUtf16('/' + std::string(kContainersFolder) + '/' + folder_name + '/' + file.value_or(""));
}

// An inline text wins over a reference. A file that cannot be read gives an empty text, and the
// service still gets its node.
std::string LoadAcquisitionText(const EsgAcquisitionRecord& acquisition, const StoreFolder& folder) {
  if (const auto* body = acquisition.SessionDescription<EsgInlineSdp>()) return body->sdp;
  const auto* reference = acquisition.SessionDescription<EsgSdpRef>();
  const auto file = reference ? ReadSdpFile(*reference, folder) : std::nullopt;
  return file ? std::string(AsText(*file)) : std::string();
}

EsgScheduleInfo FillEsgScheduleInfo(const EsgScheduleEventRecord& event, const EsgFragmentStore& store) {
  EsgScheduleInfo info{.start = ParseEsgDateTime(event.published_start_time),
                       .end = ParseEsgDateTime(event.published_end_time)};
  if (const EsgContentRecord* content = store.FindContent(FirstId(event.content_fragment_ref))) {
    info.title = FirstText(content->title);
    info.synopsis = FirstText(content->synopsis);
  }
  return info;
}

std::vector<EsgServiceNode> BuildServices(const EsgFragmentStore& store, const std::string& folder_name,
                                          const StoreFolder& folder, Budget& budget) {
  // Groups the events by service in one pass. The keys are views into the store's records, so the
  // store must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, std::vector<const EsgScheduleEventRecord*>> events;
  for (const EsgScheduleEventRecord& event : store.All<EsgScheduleEventRecord>()) {
    if (event.service_ref && !event.service_ref->id_ref.empty())
      events[event.service_ref->id_ref].push_back(&event);
  }

  std::vector<EsgServiceNode> nodes;
  const auto& services = store.All<EsgServiceRecord>();
  // A service without an acquisition is skipped below, but it still counts in the index and
  // against the budget.
  for (uint32_t index = 0; index < services.size() && budget.TakeNode(); ++index) {
    const EsgServiceRecord& service = services[index];
    const EsgAcquisitionRecord* acquisition = store.FindAcquisition(FirstId(service.acquisition_ref));
    if (!acquisition) continue;
    const std::string sdp = LoadAcquisitionText(*acquisition, folder);
    // A text that exceeds the budget ends the provider's list; the services before it stay.
    if (!budget.TakeBytes(sdp.size())) break;
    nodes.push_back({.index = index,
                     .info = {.name = FirstText(service.service_name),
                              .service_type = MapServiceTypeCode(service),
                              .service_id = service.service_id,
                              .logo_path = LogoPath(service, folder_name),
                              .acquisition_text = sdp,
                              .streams = ParseSdpStreams(sdp),
                              .free_to_air = service.free_to_air,
                              .clear_to_air = service.clear_to_air}});
    std::vector<EsgScheduleNode>& schedules = nodes.back().schedules;
    // Services with the same id each get the same events, so every entry is charged anew. A
    // service without events gets an empty list.
    for (const EsgScheduleEventRecord* event : events[service.service_id]) {
      if (!budget.TakeNode()) break;
      schedules.push_back({static_cast<uint32_t>(schedules.size()), FillEsgScheduleInfo(*event, store)});
    }
  }
  return nodes;
}

/// What follows the time of day: perhaps a fraction, then "Z", "+hh:mm", "-hh:mm" or nothing.
std::chrono::minutes ZoneOffset(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(".0123456789"), text.size()));
  if (!text.starts_with('+') && !text.starts_with('-')) return {};
  const int sign = text.front() == '-' ? -1 : 1;
  text.remove_prefix(1);
  const int hours = NumberIn<uint8_t>(text.substr(0, 2));
  // The colon is optional: "+05:30" and "+0530" both give 330 minutes, and "-03:00" gives -180.
  text.remove_prefix(std::min(text.find(':') == 2 ? size_t{3} : size_t{2}, text.size()));
  return std::chrono::minutes(sign * (60 * hours + NumberIn<uint8_t>(text.substr(0, 2))));
}

}  // namespace

SYSTEMTIME ParseEsgDateTime(std::string_view text) {
  SYSTEMTIME time;
  const auto take = [&](std::string_view separator, uint16_t& field) {
    if (!text.starts_with(separator)) return false;
    text.remove_prefix(separator.size());
    const auto number = TakeNumber(text);
    field = static_cast<uint16_t>(number.value_or(0));
    return number.has_value();
  };
  // Each call shortens `text`, so the order is that of the format. The first field that is missing
  // ends the reading, and the fields before it are returned as they stand, with no zone applied.
  if (!take("", time.year) || !take("-", time.month) || !take("-", time.day) || !take("T", time.hour) ||
      !take(":", time.minute)) {
    return time;
  }
  take(":", time.second);

  // Counted from midnight, which also carries an hour of 24 or more into the next day.
  using namespace std::chrono;
  // An impossible date, such as one in month 13, has no file time; its fields are returned as
  // read.
  const auto midnight = platform::SystemTimeToFileTime({.year = time.year, .month = time.month, .day = time.day});
  if (!midnight) return time;
  // The offset is subtracted to reach UTC: 00:30 at +02:00 is 30 - 120 = -90 minutes, which is
  // 22:30 on the day before.
  const seconds since = hours(time.hour) + minutes(time.minute) + seconds(time.second) - ZoneOffset(text);
  time = platform::FileTimeToSystemTime(platform::AddToFileTime(*midnight, since)).value_or(time);
  time.day_of_week = 0;
  return time;
}

EsgServiceTree BuildEsgServiceTree(const EsgCore& core) {
  EsgServiceTree tree;
  Budget whole(4 * kMaxProviderNodes, 4 * kMaxProviderSdpBytes);
  const auto& sessions = core.Table().Sessions();
  for (size_t i = 0; i < sessions.size(); ++i) {
    const EsgFragmentStore* store = core.Fragments(i);
    if (!store) continue;
    Budget budget(kMaxProviderNodes, kMaxProviderSdpBytes, &whole);
    // `i` finds the session and its folder, while the index counts the providers added: with
    // stores for sessions 0 and 2 alone, the indexes are 0 and 1.
    tree.providers.push_back(
        {.index = static_cast<uint32_t>(tree.providers.size()),
         .info = {MakeLangString(sessions[i].name)},
         .services = BuildServices(*store, sessions[i].folder_name, core.SessionFolder(i), budget)});
  }
  return tree;
}

}  // namespace zvmp::esg
