/*
 * Files the events of DVB, ISDB and ATSC event sections under their services in the shared tables.
 * A DVB or ISDB section must belong to the current stream and be new before it is parsed; its
 * descriptors are then stored still coded, and its titles also steer the locale. ATSC sections go
 * through no repeat test and have their texts decoded at once. An extended text is joined only to
 * a service that is already known.
 */
#include "si/epg/event_store.h"

#include "platform/log.h"
#include "si/epg/epg_text.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/tables.h"

namespace zvmp::si {
namespace {

using enum StoreResult;

// EN 300 468, 5.2.4: what comes before the first event, and before each event's descriptors_loop_length.
constexpr size_t kEitHeadSize = 14;
// The bits of event_id 16, start_time 40, duration 24, running_status 3 and free_CA_mode 1 add up
// to 84; the 12-bit loop length follows them.
constexpr size_t kEventHeadBits = 84;

/// The EITs of the first eight days.
constexpr uint16_t kMostAtscEitPids = 64;

// The entries are ordered by EIT number, so lower_bound(64) ends the search after EIT-63. At three
// hours for each table, eight days need 8 * 24 / 3 = 64 tables.
bool IsAtscEitPid(const EpgMgtRecord& mgt, uint32_t pid) {
  return std::any_of(mgt.eit_pids.begin(), mgt.eit_pids.lower_bound(kMostAtscEitPids),
                     [pid](const auto& entry) { return entry.second == pid; });
}

}  // namespace

void FindTitles(ByteSpan descriptor_loop, std::vector<dvb::ShortEventText>& titles) {
  titles.clear();
  const bool whole = SiForEachDescriptor(descriptor_loop, [&titles](ByteSpan descriptor) {
    const std::optional<dvb::ShortEventText> title = dvb::ViewShortEvent(descriptor);
    const auto has_its_language = [&title](const dvb::ShortEventText& other) {
      return IsSameLanguage(ToLanguageCode(other.language), ToLanguageCode(title->language));
    };
    // The title must be tested first, because has_its_language reads it without a test of its own.
    if (title && std::ranges::none_of(titles, has_its_language)) titles.push_back(*title);
  });
  // Titles found ahead of the break are given up too, so a caller sees either the whole loop's
  // titles or none.
  if (!whole) titles.clear();
}

StoreResult EventStore::StoreEIT(const IntactSection& section, const std::function<bool(uint8_t table_id)>& kept) {
  const SiSectionHeader& header = section.header;
  // An id that is not set yet equals no value, so no EIT is taken before the stream's id is known.
  if (tables_.transport_stream_id != header.first_extension) return kNotTaken;
  auto* service = reporter_.FindOrMake(tables_.services, header.table_id_extension, EPG_TOTAL_SERVICE_COUNT);
  if (service == nullptr) return kLimitReached;
  if (service->events.MarkSection(section) == Sighting::kRepeat) return kNotTaken;

  // The descriptors are kept as sent, and decoded when the events are exported.
  SiEitSection eit;
  if (SiParseEIT(section.bytes, eit, kNoDescriptors) == kSiParseFailed) return kUnusable;
  std::vector<EpgEventRecord> events;
  events.reserve(eit.events.size());
  std::vector<ByteSpan> loops;
  loops.reserve(eit.events.size());
  BitReader as_sent(section.bytes.subspan(kEitHeadSize));
  for (const SiEitEvent& event : eit.events) {
    // Reads the raw bytes in step with the parsed events, which were parsed without descriptors.
    // Each turn skips the 84 bits, reads the length and takes that many bytes: with a length of 20
    // the event fills 12 + 20 = 32 bytes, and the next turn starts right behind it.
    const ByteSpan loop = loops.emplace_back(as_sent.Span(as_sent.Skip(kEventHeadBits).Bits(12)));
    events.push_back({.start = MjdBcdToTime(event.start_time),
                      .duration = BcdToSeconds(event.duration),
                      .event_id = event.event_id,
                      .table = header.table_id,
                      .version = header.version_number,
                      .free_ca_mode = event.free_ca_mode,
                      .descriptors = ToBytes(loop)});
  }
  service->events.StoreSection(header, eit.segment_last_section_number, std::move(events), reporter_);
  if (header.table_id >= kTableIdEitScheduleFirst)
    service->events.ExpectScheduleTables(header, eit.last_table_id, kept);
  // The loops are views into the section's bytes, so they still hold after the events, with copies
  // of their own, have been moved away.
  for (const ByteSpan loop : loops) FollowTitleLanguages(loop);
  return kTaken;
}

bool EventStore::IsRepeatedEIT(ByteSpan bytes) {
  SiSectionHeader header;
  uint32_t crc_32 = 0;
  if (!PeekSection(bytes, header, crc_32) || header.table_id < kTableIdEitActual ||
      header.table_id > kTableIdEitScheduleOtherLast || tables_.transport_stream_id != header.first_extension)
    return false;
  // The service is looked up and not made, since one without a record has no stored section that
  // could be repeated.
  const auto service = tables_.services.find(header.table_id_extension);
  return service != tables_.services.end() && service->second.events.MarkRepeat(header, crc_32);
}

// Names carry no language, so the titles' is the best sign of how they are coded.
void EventStore::FollowTitleLanguages(ByteSpan descriptor_loop) {
  size_t count = 0;
  FindTitles(descriptor_loop, titles_);
  for (const dvb::ShortEventText& title : titles_) {
    // A title without a name counts towards the limit as well, though it sets no language.
    if (++count > kMostTitles) {
      DebugText(u"[EPG_Parser] Too many language, can not support!\n");
    } else if (!title.name.empty()) {
      locale_.SetLanguage(ToLanguageCode(title.language));
    }
  }
}

StoreResult EventStore::StoreAtscEIT(const IntactSection& section) {
  SiAtscEitSection eit;
  if (!IsAtscEitPid(tables_.mgt, section.pid) || SiParseAtscEIT(section.bytes, eit) == kSiParseFailed)
    return kUnusable;
  EpgServiceRecord* service = reporter_.FindOrMake(tables_.services, eit.source_id, EPG_TOTAL_SERVICE_COUNT);
  if (service == nullptr) return kLimitReached;

  std::vector<EpgEventRecord> events;
  events.reserve(eit.events.size());
  for (const SiAtscEitEvent& event : eit.events) {
    // ATSC gives all its EITs the same table_id, so the PID goes into the table field to tell one
    // EIT from another.
    events.push_back({.start = GpsToTime(event.start_time),
                      .duration = event.length_in_seconds,
                      .event_id = event.event_id,
                      .table = static_cast<uint16_t>(section.pid),
                      .version = section.header.version_number,
                      .atsc = std::make_unique<AtscEventTexts>(AtscEventTexts{DecodeMultipleString(event.title)})});
  }
  service->events.StoreAtscEvents(std::move(events), reporter_);
  return kTaken;
}

StoreResult EventStore::StoreETT(const IntactSection& section) {
  SiEttSection ett;
  if (SiParseAtscETT(section.bytes, ett) == kSiParseFailed) return kUnusable;
  // A text that arrives before its service is known is not taken, and a later repetition can still
  // bring it.
  const auto service = tables_.services.find(ett.source_id);
  if (service == tables_.services.end()) return kNotTaken;
  // A channel's own text has no place in the list.
  if (ett.etm_kind != 0) {
    service->second.events.SetAtscDescriptions(ett.event_id, DecodeMultipleString(ett.extended_text_message));
  }
  return kTaken;
}

}  // namespace zvmp::si
