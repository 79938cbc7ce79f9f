// Time under a test's control.
#pragma once

#include <memory>
#include <thread>

#include "platform/clock.h"

namespace zvmp::test {

/// Stands in for the platform's clocks while it lives, which must be until the objects under test are closed. It
/// reaches the code that is linked into the test program, not modules or libZVMPSDK.so, which have clocks of their
/// own.
class TestClock {
 public:
  static constexpr int kStopped = 0;

  /// Runs `speed` times as fast as real time, from 2026-01-31 12:00:00 UTC in a zone without bias.
  explicit TestClock(int speed = kStopped, Milliseconds start = platform::Now());
  ~TestClock();

  /// Waits whose time-out has then passed end within a millisecond.
  void Advance(Milliseconds time);
  /// From now on, notes whether the calling thread sleeps in a wait with a time-out, for `HasWaited`.
  void Watch();
  /// Whether `thread`, which called `Watch`, has slept in a wait with a time-out since then and since the clock was
  /// last advanced, after it looked at the clock: that wait has begun and has counted every move so far, and so
  /// counts what the next `Advance` moves.
  bool HasWaited(std::thread::id thread) const;
  /// From now on, `HasWaited` counts only the waits that look at the clock after this, as after an `Advance`.
  void ForgetWaits();
  void SetSpeed(int speed);
  void SetUtcTime(const SYSTEMTIME& time);
  void SetTimeZoneBias(std::chrono::minutes bias);

 private:
  struct Source;
  std::shared_ptr<Source> source_;
};

}  // namespace zvmp::test
