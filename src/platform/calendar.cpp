/*
 * Converts between a date with its time of day and a count of 100 ns, both ways by way of whole
 * days since `kEpoch`. Input that has no counterpart gives nothing instead of a nearby value.
 */
#include "platform/calendar.h"

namespace zvmp::platform {
namespace {

using namespace std::chrono;

constexpr int kFirstYear = 1601;
// The last year that fits whole: 63 bits of 100 ns run out during 30828.
constexpr int kLastYear = 30827;
constexpr sys_days kEpoch = year(kFirstYear) / January / 1;

}  // namespace

std::optional<FILETIME> SystemTimeToFileTime(const SYSTEMTIME& time) {
  // Checked before the chrono types are built, since `month` and `day` need not hold numbers above
  // 255. A month or day of 0 passes here and fails `ok()`.
  if (time.year < kFirstYear || time.year > kLastYear || time.month > 12 || time.day > 31) return std::nullopt;
  if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.milliseconds > 999) return std::nullopt;
  const year_month_day date = year(time.year) / month(time.month) / day(time.day);
  if (!date.ok()) return std::nullopt;
  return AddToFileTime(0, sys_days(date) - kEpoch + hours(time.hour) + minutes(time.minute) + seconds(time.second) +
                              milliseconds(time.milliseconds));
}

std::optional<SYSTEMTIME> FileTimeToSystemTime(FILETIME time) {
  const FileTimeSpan since_epoch(static_cast<int64_t>(time));
  if (since_epoch.count() < 0) return std::nullopt;
  const days whole_days = floor<days>(since_epoch);
  const year_month_day date(kEpoch + whole_days);
  // What is less than a millisecond is dropped: 19,999 units past midnight give 1 ms.
  const hh_mm_ss time_of_day(floor<milliseconds>(since_epoch - whole_days));
  return SYSTEMTIME{.year = static_cast<uint16_t>(static_cast<int>(date.year())),
                    .month = static_cast<uint16_t>(static_cast<unsigned>(date.month())),
                    .day_of_week = static_cast<uint16_t>(weekday(date).c_encoding()),
                    .day = static_cast<uint16_t>(static_cast<unsigned>(date.day())),
                    .hour = static_cast<uint16_t>(time_of_day.hours().count()),
                    .minute = static_cast<uint16_t>(time_of_day.minutes().count()),
                    .second = static_cast<uint16_t>(time_of_day.seconds().count()),
                    .milliseconds = static_cast<uint16_t>(time_of_day.subseconds().count())};
}

}  // namespace zvmp::platform
