// The EPG parser's one channel to its client, and the limits that it reports through it.
#pragma once

#include <functional>

#include "si/epg/epg_types.h"

namespace zvmp::si {

/// What the parser reports, with the type of its payload where it has one.
enum class EpgCode : uint32_t {
  ZVMP_EV_EPG_StateChanged = 1,            ///< EpgState.
  ZVMP_EV_EPG_EmergencyInfo = 2,           ///< EpgEmergencyInfo.
  ZVMP_EV_EPG_TimeUpdate = 3,              ///< SYSTEMTIME, local.
  ZVMP_EV_EPG_LocalTimeOffset = 4,         ///< EpgLocalTimeInfo.
  ZVMP_EV_EPG_CacheOpenFailed = 5,         ///< Text: the path.
  ZVMP_EV_EPG_CacheWriteFailed = 6,        ///< Text: the path.
  ZVMP_EV_EPG_LogoReceived = 9,            ///< uint32_t: the CDT's section_number.
  ZVMP_EV_EPG_RegionChanged = 10,          ///< LanguageCode.
  ZVMP_EV_EPG_PmtPidList = 4096,           ///< PidSpan: of the first complete PAT.
  ZVMP_EV_EPG_PmtPidListChanged = 4097,    ///< PidSpan: of a later one.
  ZVMP_EV_EPG_PmtReceived = 4098,          ///< uint32_t: the program_number of a changed PMT.
  ZVMP_EV_EPG_ServiceTableChanged = 4099,  ///< A new SDT version.
  ZVMP_EV_EPG_NetworkUpdated = 4101,       ///< uint32_t: network_id.
  ZVMP_EV_EPG_PmtSettled = 4102,           ///< uint32_t: the programs that go on without the missing ones.
  ZVMP_EV_EPG_LimitReached = 4103,         ///< Text: the limit's name.
  ZVMP_EV_EPG_NitPid = 4104,               ///< PidSpan of one.
  ZVMP_EV_EPG_SameTransportStream = 4105,
  ZVMP_EV_EPG_OtherTransportStream = 4106,
  ZVMP_EV_EPG_PmtPidsAdded = 4108,    ///< PidSpan.
  ZVMP_EV_EPG_PmtPidsRemoved = 4109,  ///< PidSpan.
  ZVMP_EV_EPG_ServiceRemoved = 4110,  ///< EpgServiceIds.
  /// PidSpan of one. The nine codes after it are for the MGT's other kinds of table: see `MgtTableCode`.
  ZVMP_EV_EPG_MgtTable = 12288,
  ZVMP_EV_EPG_LanguageChanged = 16384,  ///< LanguageCode.
};

enum class MgtTableKind : uint32_t {
  kTerrestrialVct,
  kNextTerrestrialVct,
  kCableVct,
  kNextCableVct,
  kChannelEtt,
  kChannelChangeSelection,
  kEit,
  kEventEtt,
  kRatingRegion,
  kChannelChange,
};

constexpr EpgCode MgtTableCode(MgtTableKind kind) {
  return static_cast<EpgCode>(static_cast<uint32_t>(EpgCode::ZVMP_EV_EPG_MgtTable) + static_cast<uint32_t>(kind));
}

using EpgParserCallback = std::function<void(EpgCode code, const EpgPayload& data)>;

struct EpgLimit {
  std::u16string_view name;
  size_t most;
};

inline constexpr EpgLimit EPG_TOTAL_TS_COUNT = {u"EPG_TOTAL_TS_COUNT", 16};
inline constexpr EpgLimit EPG_TOTAL_PROGRAM_COUNT = {u"EPG_TOTAL_PROGRAM_COUNT", 64};
inline constexpr EpgLimit EPG_TOTAL_NETWORK_COUNT = {u"EPG_TOTAL_NETWORK_COUNT", 16};
inline constexpr EpgLimit EPG_TOTAL_SERVICE_COUNT = {u"EPG_TOTAL_SERVICE_COUNT", 64};
inline constexpr EpgLimit EPG_TOTAL_DOWNLOAD_COUNT = {u"EPG_TOTAL_DOWNLOAD_COUNT", 64};
inline constexpr EpgLimit EPG_MAX_PROGRAMS_PER_PROGRAMLIST = {u"EPG_MAX_PROGRAMS_PER_PROGRAMLIST", 64};
inline constexpr EpgLimit EPG_MAX_STREAMS_PER_PROGRAM = {u"EPG_MAX_STREAMS_PER_PROGRAM", 64};
inline constexpr EpgLimit EPG_MAX_TSS_PER_NETWORK = {u"EPG_MAX_TSS_PER_NETWORK", 16};
inline constexpr EpgLimit EPG_MAX_BROADCASTER_PER_NETWORK = {u"EPG_MAX_BROADCASTER_PER_NETWORK", 16};
inline constexpr EpgLimit EPG_MAX_EVENTS_PER_SERVICE = {u"EPG_MAX_EVENTS_PER_SERVICE", 2048};

class EpgReporter {
 public:
  explicit EpgReporter(EpgParserCallback callback = {}) : callback_(std::move(callback)) {}

  void Notify(EpgCode code, const EpgPayload& data = {}) const {
    if (callback_) callback_(code, data);
  }
  void NotifyState(EpgState state) const { Notify(EpgCode::ZVMP_EV_EPG_StateChanged, state); }

  /// Whether a list of `size` entries may have one more; when not, the limit is reported.
  bool HasRoom(size_t size, const EpgLimit& limit) const {
    if (size >= limit.most) Notify(EpgCode::ZVMP_EV_EPG_LimitReached, limit.name);
    return size < limit.most;
  }

  /// The record of a key, made when it is missing; null at the limit.
  template <typename Map>
  typename Map::mapped_type* FindOrMake(Map& records, typename Map::key_type key, const EpgLimit& limit) const {
    if (const auto found = records.find(key); found != records.end()) return &found->second;
    return HasRoom(records.size(), limit) ? &records[key] : nullptr;
  }

 private:
  EpgParserCallback callback_;
};

}  // namespace zvmp::si
