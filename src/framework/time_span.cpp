/*
 * Turns the clock fields of a SYSTEMTIME into one count of milliseconds and back, so that AddTime
 * can work on plain integers. CompareTime and CopyDateTime walk a shared table of fields instead.
 */
#include "framework/time_span.h"

namespace zvmp {
namespace {

constexpr uint64_t kSecond = kMillisecondsPerSecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;

// From the most to the least significant, since CompareTime stops at the first field that differs.
constexpr uint16_t SYSTEMTIME::* kDateTimeFields[] = {&SYSTEMTIME::year, &SYSTEMTIME::month,  &SYSTEMTIME::day,
                                                      &SYSTEMTIME::hour, &SYSTEMTIME::minute, &SYSTEMTIME::second};

}  // namespace

uint64_t TimeToMilliseconds(const SYSTEMTIME& time) {
  return time.hour * kHour + time.minute * kMinute + time.second * kSecond + time.milliseconds;
}

SYSTEMTIME MillisecondsToTime(uint64_t milliseconds) {
  // Hours do not carry into the day, which stays 0: 90061001 gives 25 hours, 1 minute, 1 second
  // and 1 millisecond.
  return {.hour = static_cast<uint16_t>(milliseconds / kHour),
          .minute = static_cast<uint16_t>(milliseconds % kHour / kMinute),
          .second = static_cast<uint16_t>(milliseconds % kMinute / kSecond),
          .milliseconds = static_cast<uint16_t>(milliseconds % kSecond)};
}

SYSTEMTIME SecondsToTime(uint64_t seconds) { return MillisecondsToTime(seconds * kSecond); }

SYSTEMTIME AddTime(const SYSTEMTIME& a, const SYSTEMTIME& b, bool add) {
  const uint64_t first = TimeToMilliseconds(a);
  const uint64_t second = TimeToMilliseconds(b);
  if (add) return MillisecondsToTime(first + second);
  // Compared first, because the unsigned difference would wrap round to a huge span.
  return first < second ? kNegativeTime : MillisecondsToTime(first - second);
}

int32_t CompareTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  for (const auto field : kDateTimeFields) {
    if (a.*field != b.*field) return a.*field - b.*field;
  }
  return 0;
}

void CopyDateTime(const SYSTEMTIME& from, SYSTEMTIME& to) {
  for (const auto field : kDateTimeFields) to.*field = from.*field;
}

}  // namespace zvmp
