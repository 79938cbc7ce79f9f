// The states and report payloads that the EPG parser and the SI table session share with their clients.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/language.h"
#include "zvmp/types.h"

namespace zvmp::si {

inline constexpr uint32_t kUnknownPid = 0xFFFFFFFF;

// The PIDs that ISO/IEC 13818-1, EN 300 468, ARIB STD-B10 and ATSC A/65 fix.
inline constexpr uint32_t kPatPid = 0x00;
inline constexpr uint32_t kCatPid = 0x01;
/// A PAT may name another.
inline constexpr uint32_t kDefaultNitPid = 0x10;
inline constexpr uint32_t kSdtPid = 0x11;
inline constexpr uint32_t kEitPid = 0x12;
/// The TDT and the TOT.
inline constexpr uint32_t kTimePid = 0x14;
inline constexpr uint32_t kBitPid = 0x24;
inline constexpr uint32_t kMobileEitPid = 0x26;
inline constexpr uint32_t kOneSegmentEitPid = 0x27;
inline constexpr uint32_t kCdtPid = 0x29;
inline constexpr uint32_t kPsipBasePid = 0x1FFB;

/// What `ReadCachedSection` answers unless the program's only cached section is number 0.
inline constexpr ModuleResult kEpgMoreSections = 4097;
/// The highest section number of a program that has nothing cached.
inline constexpr uint32_t kNoCachedSection = 0xFFFFFFFF;

/// How far the acquisition of a multiplex has come.
enum class EpgState : uint32_t {
  kCreated = 0,
  kStarted = 1,
  kReplayStarted = 100,  ///< Only reported.
  kReplayComplete = 200,
  kReplayIncomplete = 201,  ///< Only reported.
  kCollectingPrograms = 300,
  kPmtComplete = 301,  ///< Only reported.
  kProgramsKnown = 400,
  kServicesKnown = 500,
  kCollectingEvents = 501,
  kEventsIncomplete = 502,
  kEventsComplete = 503,
  kProgramSetChanging = 600,
  kProgramSetChanged = 700,
};

/// The distance of local time from UTC.
struct EpgLocalTimeInfo {
  uint32_t polarity = 0;  ///< 0 ahead of UTC, 1 behind.
  uint32_t hours = 0;
  uint32_t minutes = 0;
  uint32_t reserved = 0;

  friend bool operator==(const EpgLocalTimeInfo&, const EpgLocalTimeInfo&) = default;
};

enum class EpgSignalLevel : uint32_t { kNone = 0, kFirstKind = 1, kSecondKind = 2 };

/// One entry of an ISDB emergency_information_descriptor.
struct EpgEmergencyInfo {
  bool start_end_flag = false;  ///< Set while the warning is in force.
  EpgSignalLevel signal_level = EpgSignalLevel::kNone;
  std::vector<uint16_t> area_codes;
  uint32_t service_id = 0;
};

struct EpgServiceIds {
  uint32_t original_network_id = 0;
  uint32_t transport_stream_id = 0;
  uint32_t service = 0;  ///< From the parser the service id; from a session the service key.

  friend bool operator==(const EpgServiceIds&, const EpgServiceIds&) = default;
};

constexpr uint32_t MakeServiceKey(uint32_t transport_stream_id, uint32_t program_number) {
  return transport_stream_id << 16 | program_number;
}

using PidSpan = std::span<const uint32_t>;

/// What comes with a report; each code says which. Spans and views are valid during the call only.
using EpgPayload = std::variant<std::monostate, uint32_t, EpgState, PidSpan, SYSTEMTIME, EpgLocalTimeInfo,
                                LanguageCode, EpgEmergencyInfo, EpgServiceIds, std::u16string_view>;

}  // namespace zvmp::si
