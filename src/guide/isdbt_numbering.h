// The channel numbers of ISDB-T, which follow from a service_id and the broadcaster's remote-control key.
#pragma once

#include <cstdint>

#include "zvmp/guide.h"

namespace zvmp::isdbt {

inline constexpr uint32_t kTypeFullSegment = 0;
inline constexpr uint32_t kTypeOneSegment = 3;
inline constexpr uint32_t kNumbersPerKey = 10;
inline constexpr uint32_t kJapanNumbersPerType = 200;
inline constexpr uint32_t kBrazilNumbersPerKey = 1000;
inline constexpr uint32_t kBrazilNumbersPerType = 10;

/// One-segment services have their PMTs on these PIDs.
inline constexpr uint32_t kFirstOneSegmentPmtPid = 0x1FC8;
inline constexpr uint32_t kLastOneSegmentPmtPid = 0x1FCF;

struct Numbering {
  uint32_t channel_number = 0;
  uint32_t segment_kind = kSegmentUnknown;
};

constexpr uint32_t SegmentKindOfType(uint32_t type) {
  return type == kTypeFullSegment ? kSegmentFull : type == kTypeOneSegment ? kSegmentOne : kSegmentUnknown;
}

/// Counted from 1, in the low three bits of the service_id.
constexpr uint32_t ServiceDigit(uint32_t service_id) { return (service_id & 7) + 1; }

/// ARIB TR-B14: the three-digit number.
constexpr Numbering NumberInJapan(uint32_t service_id, uint32_t key) {
  const uint32_t type = service_id >> 7 & 3;
  return {kJapanNumbersPerType * type + kNumbersPerKey * key + ServiceDigit(service_id), SegmentKindOfType(type)};
}
constexpr int32_t AreaCode(uint32_t service_id) { return service_id >> 9 & 63; }
constexpr int32_t ServiceSubcode(uint32_t service_id) { return service_id >> 3 & 15; }
constexpr uint32_t KeyOfNumber(uint32_t number) { return number % kJapanNumbersPerType / kNumbersPerKey; }

/// Whether two three-digit numbers are the full-segment and the one-segment form of one service.
constexpr bool IsOneSegPair(int32_t a, int32_t b) {
  constexpr int32_t kPerType = kJapanNumbersPerType;
  const auto in_order = [](int32_t full, int32_t one) {
    return full / kPerType == kTypeFullSegment && one / kPerType == kTypeOneSegment;
  };
  return a % 100 == b % 100 && (in_order(a, b) || in_order(b, a));
}

/// ABNT NBR 15603: shown as the key, a dot, and a digit each for the type and the service.
constexpr Numbering NumberInBrazil(uint32_t service_id, uint32_t key) {
  const uint32_t type = service_id >> 3 & 3;
  return {kBrazilNumbersPerKey * key + kBrazilNumbersPerType * type + ServiceDigit(service_id),
          SegmentKindOfType(type)};
}

}  // namespace zvmp::isdbt
