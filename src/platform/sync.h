// Locks, and waits whose time-outs run on the platform's clock.
#pragma once

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace zvmp::platform {

/// A lock that its holder may take again.
using CriticalSection = std::recursive_mutex;

/// Waits for a change of state that a plain mutex guards.
class Condition {
 public:
  void NotifyAll() { changed_.notify_all(); }

  /// In the child of a fork, whose one thread waits for nothing: the waits of the parent's threads, which are not
  /// in the child, stay counted in the copy and would hold up its notices for ever.
  void ForgetWaitsAfterFork() { new (&changed_) std::condition_variable(); }

  /// True as soon as `ready()` is; false when the time runs out first.
  template <typename Predicate>
  bool Wait(std::unique_lock<std::mutex>& lock, Milliseconds timeout, Predicate ready) {
    for (const Deadline deadline(timeout); !ready();) {
      const Milliseconds left = deadline.Left();
      if (left == 0ms) return false;
      changed_.wait_for(lock, RealSleepFor(left));
    }
    return true;
  }

 private:
  std::condition_variable changed_;
};

/// A flag that threads wait for. One that may be dropped during a wait is held in a `std::shared_ptr`.
class Event {
 public:
  enum Kind {
    kManualReset,  ///< Stays set until `Reset`.
    kAutoReset,    ///< Each `Set` ends one wait.
  };

  explicit Event(Kind kind = kManualReset) : kind_(kind) {}

  void Set();
  void Reset();
  /// Looks without consuming.
  bool IsSet() const;
  /// False when the time ran out.
  bool Wait(Milliseconds timeout = kForever);

 private:
  friend std::optional<size_t> WaitForAny(std::initializer_list<Event*> events, Milliseconds timeout);
  class Waiter;

  bool Consume();

  const Kind kind_;
  mutable std::mutex mutex_;
  bool set_ = false;
  std::vector<Waiter*> waiters_;
};

/// The index of the first of `events` that is set, which alone is consumed; nothing when the time ran out. A null
/// entry is never set.
std::optional<size_t> WaitForAny(std::initializer_list<Event*> events, Milliseconds timeout = kForever);

/// Counts the free or the filled places of a bounded queue.
class Semaphore {
 public:
  Semaphore(size_t count, size_t maximum) : count_(count), maximum_(maximum) {}

  /// False when the time ran out.
  bool Acquire(Milliseconds timeout);
  /// False, with nothing changed, at the maximum.
  bool Release();

 private:
  std::mutex mutex_;
  Condition released_;
  size_t count_;
  const size_t maximum_;
};

}  // namespace zvmp::platform
