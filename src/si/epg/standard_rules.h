// All that the EPG parser does differently from one broadcast standard to another.
#pragma once

#include "platform/clock.h"
#include "si/epg/epg_types.h"

namespace zvmp::si {

/// Any other value is allowed too, and listens like `kGeneric` without keeping events.
enum class EpgStandard : uint32_t {
  kGeneric = 0,
  kDvb = 0x10000,
  kDvbWithoutEvents = 0x10001,
  kIsdbOneSegment = 0x20000,
  kIsdb = 0x20001,
  kAtsc = 0x40000,
  kAtscWithoutEvents = 0x40001,
};

enum class EitScope { kNone, kPresentFollowing, kEightDays, kByLanguage, kPsip };

struct StandardRules {
  EpgStandard standard;
  PidSpan pids;
  EitScope eit_scope;
  PidSpan eit_pids;  ///< Empty for any.
  uint32_t pmt_repetition_count;
  Milliseconds pmt_settle_time;

  static StandardRules For(EpgStandard standard);

  /// Texts are in the DVB coding whatever their language, and times are UTC whatever the TOT lacks.
  bool IsDvb() const { return standard == EpgStandard::kDvb || standard == EpgStandard::kDvbWithoutEvents; }
  /// Times are sent as local times.
  bool IsIsdb() const;
  /// For a DVB or ISDB EIT. A replayed section, whose PID is unknown, passed the PID test when it was received.
  bool AcceptEit(uint32_t pid, uint8_t table_id, const LanguageCode& language) const;
};

}  // namespace zvmp::si
