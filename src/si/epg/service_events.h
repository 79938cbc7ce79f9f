// The events of one service.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

#include "si/epg/time_store.h"

namespace zvmp::si {

struct AtscEventTexts {
  std::vector<LangString> titles;
  std::vector<LangString> descriptions;  ///< From the ETT.
};

struct EpgEventRecord {
  BroadcastTime start = kUnknownTime;
  uint32_t duration = 0;  ///< Seconds.
  uint32_t arrival = 0;   ///< Orders the events of one start time.
  uint16_t event_id = 0;
  uint16_t table = 0;  ///< Where it was last sent: the table_id, or in ATSC the PID.
  uint8_t version = 0;
  bool free_ca_mode = false;
  /// As sent, which takes a fraction of the room of their decoded form.
  Bytes descriptors;
  std::unique_ptr<AtscEventTexts> atsc;

  BroadcastTime End() const { return start == kUnknownTime ? kUnknownTime : start + duration; }
};

class ServiceEvents {
 public:
  /// The present event, then the following one.
  using Pair = std::array<std::optional<EpgEventRecord>, 2>;
  using Schedule = std::unordered_map<uint16_t, EpgEventRecord>;

  /// For a DVB or ISDB section, before it is decoded.
  Sighting MarkSection(const IntactSection& section);
  /// The same for a section whose CRC has not been checked: whether it repeats one that was marked.
  bool MarkRepeat(const SiSectionHeader& header, uint32_t crc_32);
  /// The events of the section that was marked last.
  void StoreSection(const SiSectionHeader& header, uint8_t segment_last_section_number,
                    std::vector<EpgEventRecord> events, const EpgReporter& reporter);

  /// After a schedule section: the sub-tables that its last_table_id says are sent.
  void ExpectScheduleTables(const SiSectionHeader& header, uint8_t last_table_id,
                            const std::function<bool(uint8_t table_id)>& kept);
  /// The events of an ATSC section, which is not tracked.
  void StoreAtscEvents(std::vector<EpgEventRecord> events, const EpgReporter& reporter);
  /// Only for a known event that has none yet.
  void SetAtscDescriptions(uint16_t event_id, std::vector<LangString> descriptions);

  bool HasPresentFollowing() const { return pair_sections_.IsComplete(); }
  bool HasSchedule() const { return schedule_sections_.IsComplete(); }
  const Pair& CurrentPair() const { return current_; }
  const Schedule& ScheduleEvents() const { return schedule_; }

  /// Whether anything was stored since the last call.
  bool TakeExportFlag() { return std::exchange(export_due_, false); }

 private:
  void StoreInSchedule(std::vector<EpgEventRecord>& events, const EpgReporter& reporter);
  void Refill(EpgEventRecord& known, EpgEventRecord& sent);
  void DropWithdrawn(const std::vector<EpgEventRecord>& sent);
  void ExpireEvents();

  SectionTracker pair_sections_;
  SectionTracker schedule_sections_;
  Pair current_;
  std::optional<Pair> next_;  // A new version, until it is complete.
  Schedule schedule_;
  uint32_t arrivals_ = 0;
  bool versions_mixed_ = false;
  bool export_due_ = true;
};

}  // namespace zvmp::si
