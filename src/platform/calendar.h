// Dates and times to and from a count of 100 ns.
#pragma once

#include <chrono>
#include <optional>

#include "zvmp/types.h"

namespace zvmp::platform {

/// The unit of FILETIME. Coarser durations convert to it by themselves.
using FileTimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

constexpr FILETIME AddToFileTime(FILETIME time, FileTimeSpan span) {
  return time + static_cast<FILETIME>(span.count());
}

/// Nothing for a date or time of day that does not exist, or lies before 1601. The weekday is ignored.
std::optional<FILETIME> SystemTimeToFileTime(const SYSTEMTIME& time);

/// Fills the weekday too. Nothing when the top bit is set, as it is after a subtraction that went below 0.
std::optional<SYSTEMTIME> FileTimeToSystemTime(FILETIME time);

}  // namespace zvmp::platform
