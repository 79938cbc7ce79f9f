// What a transport-stream control makes of a rating, a time and an emergency in the tables.
#pragma once

#include <atomic>
#include <mutex>

#include "si/epg/epg_types.h"
#include "zvmp/alert.h"
#include "zvmp/guide.h"

namespace zvmp {

struct ParentalLimits {
  static constexpr int32_t kHighestAge = 18;

  uint32_t age = 0;  ///< 0 for no limit.
  uint32_t content_mask = 0;
};

/// Only Brazilian and Japanese ratings are understood; no other blocks.
bool IsBlocked(const GuideProgramInfo& program, const ParentalLimits& limits);

/// Decides which of the broadcast's times the host hears of.
class BroadcastClock {
 public:
  BroadcastClock();

  /// Has the next time reported, whatever it is.
  void Resynchronise();
  /// True for that time, and for one that is more than a minute from the last such jump.
  bool CheckBroadcastTime(FILETIME time);

 private:
  std::mutex mutex_;
  FILETIME last_jump_;
  bool resynchronise_ = true;
};

ComPtr<IEasAlert> MakeEasEvent(const si::EpgEmergencyInfo& emergency, const LanguageCode& country,
                               uint32_t source_type);

}  // namespace zvmp
