// Arithmetic on SYSTEMTIME records.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

inline constexpr uint32_t kMillisecondsPerSecond = 1000;

/// What a subtraction that goes below zero gives.
inline constexpr SYSTEMTIME kNegativeTime = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

/// Of the time of day; the date is ignored.
uint64_t TimeToMilliseconds(const SYSTEMTIME& time);

/// A time span, whose hour may pass 23.
SYSTEMTIME MillisecondsToTime(uint64_t milliseconds);
SYSTEMTIME SecondsToTime(uint64_t seconds);

/// The time of day of `a` plus, or with `add` false minus, that of `b`.
SYSTEMTIME AddTime(const SYSTEMTIME& a, const SYSTEMTIME& b, bool add = true);

/// The first difference, a minus b, from the year down to the second.
int32_t CompareTime(const SYSTEMTIME& a, const SYSTEMTIME& b);

/// Copies from the year down to the second, and leaves the target's weekday and milliseconds.
void CopyDateTime(const SYSTEMTIME& from, SYSTEMTIME& to);

}  // namespace zvmp
