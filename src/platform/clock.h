// Time. Every reading and every timed wait of the library comes from here, so that a test can stop, move or hasten
// it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "zvmp/types.h"

namespace zvmp {

using Milliseconds = std::chrono::milliseconds;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

/// A time-out that never runs out.
inline constexpr Milliseconds kForever = Milliseconds::max();

namespace platform {

/// Monotonic time since an arbitrary start.
Milliseconds Now();

/// The low 32 bits of `Now`, for names and ids; it wraps every 49 days and is never 0.
uint32_t TickCount();

/// The time since a reading of `TickCount`, right across the wrap.
inline Milliseconds TicksSince(uint32_t earlier) {
  return Milliseconds(static_cast<uint32_t>(TickCount() - earlier));
}

FILETIME UtcTime();
SYSTEMTIME LocalTime();

/// UTC minus local time, daylight saving included.
std::chrono::minutes TimeZoneBias();

/// A time-out that is spread over several waits.
class Deadline {
 public:
  explicit Deadline(Milliseconds timeout) : end_(timeout == kForever ? kForever : Now() + timeout) {}

  Milliseconds Left() const { return end_ == kForever ? kForever : std::max(end_ - Now(), 0ms); }
  bool Passed() const { return Left() == 0ms; }

 private:
  Milliseconds end_;
};

/// Stands in for the system's clocks.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual Milliseconds Now() const = 0;
  virtual FILETIME UtcTime() const = 0;
  virtual std::chrono::minutes TimeZoneBias() const = 0;
  /// Called on a thread each time it sleeps in a wait with a time-out, between two looks at this clock.
  virtual void Sleeping() const {}
};

/// Null returns to the system's clocks. Set it while nothing waits with a time-out.
void SetTimeSource(std::shared_ptr<const TimeSource> source);

/// How much real time a wait with `left` to go may sleep before it looks at the clock again.
Milliseconds RealSleepFor(Milliseconds left);

}  // namespace platform
}  // namespace zvmp
