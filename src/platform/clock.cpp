#include "platform/clock.h"

#include <algorithm>
#include <ctime>

#include "platform/calendar.h"
#include "platform/replaceable.h"

namespace zvmp::platform {
namespace {

using std::chrono::duration_cast;

// The 134,774 days from 1601 to 1970, at 864,000,000,000 units a day.
constexpr FILETIME kUnixEpoch = 116444736000000000;

// A stand-in's time can jump at any moment, so waits poll it.
constexpr Milliseconds kStandInPollInterval = 1ms;
// Keeps the wake-up time within the range of the system's clock.
constexpr Milliseconds kLongestSleep = std::chrono::hours(24);

using StandIn = Replaceable<const TimeSource>;

}  // namespace

Milliseconds Now() {
  if (const auto source = StandIn::Get()) return source->Now();
  return duration_cast<Milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

uint32_t TickCount() { return std::max(static_cast<uint32_t>(Now().count()), 1u); }

FILETIME UtcTime() {
  if (const auto source = StandIn::Get()) return source->UtcTime();
  return AddToFileTime(kUnixEpoch,
                       duration_cast<FileTimeSpan>(std::chrono::system_clock::now().time_since_epoch()));
}

SYSTEMTIME LocalTime() {
  // A bias of 60 minutes takes an hour off; the negative span wraps in the unsigned sum, which
  // subtracts it. A time out of range gives all zeros.
  return FileTimeToSystemTime(AddToFileTime(UtcTime(), -TimeZoneBias())).value_or(SYSTEMTIME{});
}

std::chrono::minutes TimeZoneBias() {
  if (const auto source = StandIn::Get()) return source->TimeZoneBias();
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // `tm_gmtoff` counts seconds east of UTC, so 3600 becomes -60 minutes.
  return duration_cast<std::chrono::minutes>(std::chrono::seconds(-local.tm_gmtoff));
}

void SetTimeSource(std::shared_ptr<const TimeSource> source) { StandIn::Set(std::move(source)); }

Milliseconds RealSleepFor(Milliseconds left) {
  if (left != kForever) {
    if (const auto source = StandIn::Get()) {
      source->Sleeping();
      return kStandInPollInterval;
    }
  }
  return std::min(left, kLongestSleep);
}

}  // namespace zvmp::platform
