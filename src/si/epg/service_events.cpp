#include "si/epg/service_events.h"

#include "si/sidecoder/descriptor.h"

namespace zvmp::si {
namespace {

bool IsPresentFollowing(const SiSectionHeader& header) {
  return header.table_id == kTableIdEitActual || header.table_id == kTableIdEitOther;
}

/// Adds the known descriptors whose kind was not sent again: ISDB spreads an event's over two tables. Both
/// loops have been checked.
void KeepOtherKinds(Bytes& sent, ByteSpan known) {
  std::bitset<UINT8_MAX + 1> sent_tags;
  SiForEachDescriptor(sent, [&](ByteSpan descriptor) { sent_tags.set(descriptor[0]); });
  SiForEachDescriptor(known, [&](ByteSpan descriptor) {
    if (!sent_tags[descriptor[0]]) Append(sent, descriptor);
  });
  sent.shrink_to_fit();
}

/// ISDB repeats events of the tables 0x50 to 0x57, with their long texts, in 0x58 to 0x5F (ARIB STD-B10, 5.2.7).
bool IsInExtendedTableOf(const EpgEventRecord& sent, const EpgEventRecord& known) {
  constexpr int kBasicTables = 8;
  return !sent.atsc && known.table >= kTableIdEitScheduleFirst && sent.table <= kTableIdEitScheduleLast &&
         sent.table == known.table + kBasicTables;
}

bool Displaces(const EpgEventRecord& sent, const EpgEventRecord& known) {
  return known.table == sent.table && known.version != sent.version && known.start < sent.End() &&
         sent.start < known.End();
}

}  // namespace

bool ServiceEvents::MarkRepeat(const SiSectionHeader& header, uint32_t crc_32) {
  return (IsPresentFollowing(header) ? pair_sections_ : schedule_sections_).MarkRepeat(header, crc_32);
}

Sighting ServiceEvents::MarkSection(const IntactSection& section) {
  const bool pair = IsPresentFollowing(section.header);
  const Sighting sighting = (pair ? pair_sections_ : schedule_sections_).MarkSection(section);
  if (sighting == Sighting::kChanged) {
    if (pair) next_.emplace();
    versions_mixed_ = true;
  }
  return sighting;
}

void ServiceEvents::StoreSection(const SiSectionHeader& header, uint8_t segment_last_section_number,
                                 std::vector<EpgEventRecord> events, const EpgReporter& reporter) {
  if (!IsPresentFollowing(header)) {
    schedule_sections_.ExcuseRestOfSegment(header, segment_last_section_number);
    StoreInSchedule(events, reporter);
  } else {
    if (header.section_number >= current_.size()) {
      StoreInSchedule(events, reporter);
    } else if (!events.empty()) {
      (next_ ? *next_ : current_)[header.section_number] = std::move(events.back());
    }
    if (next_ && pair_sections_.IsComplete()) current_ = *std::exchange(next_, std::nullopt);
  }
  export_due_ = true;
}

// EN 300 468, 5.2.4: a schedule uses its tables in order up to its last_table_id. They are counted from the first
// of the section's eight, since ISDB repeats the first eight in the next with longer texts (ARIB STD-B10, 5.2.7).
void ServiceEvents::ExpectScheduleTables(const SiSectionHeader& header, uint8_t last_table_id,
                                         const std::function<bool(uint8_t table_id)>& kept) {
  constexpr uint8_t kTablesOfAKind = 8;
  schedule_sections_.ExpectTables(static_cast<uint8_t>(header.table_id / kTablesOfAKind * kTablesOfAKind),
                                  last_table_id, kept);
}

void ServiceEvents::StoreAtscEvents(std::vector<EpgEventRecord> events, const EpgReporter& reporter) {
  versions_mixed_ = true;
  StoreInSchedule(events, reporter);
}

void ServiceEvents::SetAtscDescriptions(uint16_t event_id, std::vector<LangString> descriptions) {
  const auto found = schedule_.find(event_id);
  if (found == schedule_.end() || !found->second.atsc) return;
  std::vector<LangString>& kept = found->second.atsc->descriptions;
  if ((!kept.empty() && !kept.front().text.empty()) || kept == descriptions) return;
  kept = std::move(descriptions);
  export_due_ = true;
}

// Leaves `events` their times and versions only.
void ServiceEvents::StoreInSchedule(std::vector<EpgEventRecord>& events, const EpgReporter& reporter) {
  for (EpgEventRecord& event : events) {
    if (const auto known = schedule_.find(event.event_id); known != schedule_.end()) {
      Refill(known->second, event);
      continue;
    }
    if (schedule_.size() >= EPG_MAX_EVENTS_PER_SERVICE.most) ExpireEvents();
    if (!reporter.HasRoom(schedule_.size(), EPG_MAX_EVENTS_PER_SERVICE)) continue;
    event.arrival = ++arrivals_;
    schedule_[event.event_id] = std::move(event);
    export_due_ = true;
  }
  if (versions_mixed_) DropWithdrawn(events);
}

void ServiceEvents::Refill(EpgEventRecord& known, EpgEventRecord& sent) {
  const bool same_atsc_event = known.atsc && sent.atsc && known.atsc->titles == sent.atsc->titles &&
                               known.start == sent.start && known.duration == sent.duration;
  if (same_atsc_event) {
    sent.atsc = std::move(known.atsc);
  } else {
    export_due_ = true;
  }
  KeepOtherKinds(sent.descriptors, known.descriptors);
  sent.arrival = known.arrival;
  // It stays the basic table's to withdraw: what replaces it may have no long text.
  const EpgEventRecord& owner = IsInExtendedTableOf(sent, known) ? known : sent;
  const uint16_t table = owner.table;
  const uint8_t version = owner.version;
  known = std::move(sent);
  known.table = table;
  known.version = version;
}

void ServiceEvents::DropWithdrawn(const std::vector<EpgEventRecord>& sent) {
  const auto is_withdrawn = [&sent](const auto& entry) {
    return std::ranges::any_of(sent, [&](const EpgEventRecord& event) { return Displaces(event, entry.second); });
  };
  if (std::erase_if(schedule_, is_withdrawn) > 0) export_due_ = true;
}

// What the present and following events cover, or lies before them, is the least loss.
void ServiceEvents::ExpireEvents() {
  const auto& reference = current_.back() ? current_.back() : current_.front();
  if (!reference) return;
  std::erase_if(schedule_, [end = reference->End()](const auto& entry) { return entry.second.start < end; });
}

}  // namespace zvmp::si
