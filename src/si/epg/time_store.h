// The time tables, and the way from the times that are broadcast to local ones.
#pragma once

#include <optional>

#include "si/epg/epg_locale.h"
#include "si/epg/section_tracker.h"
#include "si/epg/standard_rules.h"

namespace zvmp::si {

/// Seconds since 1601 on the broadcast's own clock: UTC in DVB, local time in ISDB, GPS time in ATSC.
using BroadcastTime = int64_t;
inline constexpr BroadcastTime kUnknownTime = 0;

/// These two give zero for a field of all ones, which means that the broadcaster does not know.
BroadcastTime MjdBcdToTime(const SiDateTime& time);
uint32_t BcdToSeconds(uint32_t hours_minutes_seconds);
BroadcastTime GpsToTime(uint32_t gps_seconds);

/// Times are stored as they were sent, and shifted only when they are handed out.
struct TimeShift {
  int32_t seconds = 0;

  /// All zero for an unknown time.
  SYSTEMTIME ToLocal(BroadcastTime time) const;
  friend bool operator==(const TimeShift&, const TimeShift&) = default;
};

class TimeStore {
 public:
  TimeStore(const StandardRules& rules, EpgLocale& locale, const EpgReporter& reporter);

  /// They report, and answer `kNotTaken` when all is well.
  StoreResult StoreTDT(ByteSpan section);
  StoreResult StoreTOT(ByteSpan section);
  StoreResult StoreSTT(ByteSpan section);

  bool UsesTot() const { return use_tot_; }
  void SetUseTot(bool use) { use_tot_ = use; }

  /// For the times of this standard's events.
  TimeShift EventShift() const { return rules_.eit_scope == EitScope::kPsip ? GpsShift() : LocalShift(); }

 private:
  TimeShift LocalShift() const;
  TimeShift GpsShift() const { return {LocalShift().seconds - gps_utc_offset_}; }
  void SetTotOffset(const EpgLocalTimeInfo& offset);
  StoreResult ReportTime(BroadcastTime time, TimeShift shift) const;

  const StandardRules& rules_;
  EpgLocale& locale_;
  const EpgReporter& reporter_;
  const TimeShift time_zone_;
  std::optional<EpgLocalTimeInfo> tot_offset_;
  bool use_tot_ = true;
  int32_t gps_utc_offset_ = 0;
};

}  // namespace zvmp::si
