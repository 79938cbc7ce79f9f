/*
 * Computes time as a base plus the real time since a reference point, multiplied by a speed.
 * TestClock shares one Source with the platform: the platform reads it while the test changes it,
 * under one mutex. UTC is kept relative to that time, so advancing the clock moves the date too.
 * For watched threads, the Source notes a look at the clock followed by a sleep.
 */
#include "support/test_clock.h"

#include <map>
#include <mutex>

#include "platform/calendar.h"

namespace zvmp::test {

using RealClock = std::chrono::steady_clock;

struct TestClock::Source final : platform::TimeSource {
  Milliseconds Now() const override {
    const std::lock_guard lock(mutex);
    if (const auto thread = watched.find(std::this_thread::get_id()); thread != watched.end()) {
      thread->second.looked = true;
    }
    // At speed 0 this stays at `base`; at speed 2, a base of 1000 ms and 500 ms of real time give
    // 2000 ms.
    return base + std::chrono::duration_cast<Milliseconds>((RealClock::now() - since) * speed);
  }
  FILETIME UtcTime() const override {
    const std::lock_guard lock(mutex);
    return platform::AddToFileTime(utc_at_zero, Now());
  }
  std::chrono::minutes TimeZoneBias() const override {
    const std::lock_guard lock(mutex);
    return bias;
  }
  void Sleeping() const override {
    const std::lock_guard lock(mutex);
    if (const auto thread = watched.find(std::this_thread::get_id()); thread != watched.end()) {
      // A sleep counts only after a look since the last reset, so a wait that last read the clock
      // before an advance does not pass for one that has seen it.
      thread->second.waited = thread->second.looked;
    }
  }

  // Recursive, because UtcTime, Advance, SetSpeed and SetUtcTime call Now or ForgetWaits with the
  // lock held.
  mutable std::recursive_mutex mutex;
  RealClock::time_point since = RealClock::now();
  Milliseconds base{};
  int speed = 0;
  FILETIME utc_at_zero = 0;
  std::chrono::minutes bias{};
  // Since a thread was watched and since the clock was last advanced: whether it has looked at the clock, and
  // whether it has then slept in a wait, which therefore has counted the time as it now is.
  struct Watched {
    bool looked = false;
    bool waited = false;
  };
  mutable std::map<std::thread::id, Watched> watched;
};

TestClock::TestClock(int speed, Milliseconds start) : source_(std::make_shared<Source>()) {
  source_->base = start;
  source_->speed = speed;
  SetUtcTime({.year = 2026, .month = 1, .day = 31, .hour = 12});
  platform::SetTimeSource(source_);
}

TestClock::~TestClock() { platform::SetTimeSource(nullptr); }

void TestClock::Advance(Milliseconds time) {
  const std::lock_guard lock(source_->mutex);
  source_->base += time;
  ForgetWaits();
}

void TestClock::ForgetWaits() {
  const std::lock_guard lock(source_->mutex);
  for (auto& [thread, watched] : source_->watched) watched = {};
}

void TestClock::Watch() {
  const std::lock_guard lock(source_->mutex);
  source_->watched[std::this_thread::get_id()] = {};
}

bool TestClock::HasWaited(std::thread::id thread) const {
  const std::lock_guard lock(source_->mutex);
  const auto watched = source_->watched.find(thread);
  return watched != source_->watched.end() && watched->second.waited;
}

void TestClock::SetSpeed(int speed) {
  const std::lock_guard lock(source_->mutex);
  // Now depends on the old `since` and `speed`, so it is read before they change, or the time
  // would jump.
  source_->base = source_->Now();
  source_->since = RealClock::now();
  source_->speed = speed;
}

void TestClock::SetUtcTime(const SYSTEMTIME& time) {
  const std::lock_guard lock(source_->mutex);
  // Takes off the time already run: with Now at 5 s, the stored value lies 5 s before `time`.
  source_->utc_at_zero = platform::AddToFileTime(platform::SystemTimeToFileTime(time).value(), -source_->Now());
}

void TestClock::SetTimeZoneBias(std::chrono::minutes bias) {
  const std::lock_guard lock(source_->mutex);
  source_->bias = bias;
}

}  // namespace zvmp::test
