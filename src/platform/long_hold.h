// A turn at work that may take long: a module's load, a driver's detection or its opening of a device.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/sync.h"

namespace zvmp::platform {

/// One thread at a time has the turn. Its state is guarded by a mutex of the owner's, held only to look and to
/// mark, which the owner lists among its fork locks (platform/across_forks.h): so a fork never waits for the work,
/// and the child of a fork whose parent's other thread had the turn finds it refused for good, since that thread,
/// which the child has not, left the work half done.
class LongHold {
 public:
  class Turn;

  /// Under the owner's lock, which a wait lets go. Waits while another thread has the turn; the one that has it may
  /// take it again. False when refused.
  bool Take(std::unique_lock<std::mutex>& lock);
  /// Under the owner's lock, once for each `Take` that answered true.
  void Give();
  /// For good, from when the turn is next free.
  void Refuse() { refused_ = true; }

  /// From the owner's `AfterForkInChild`.
  void AfterForkInChild();

 private:
  Condition given_;
  uintptr_t holder_ = 0;
  size_t depth_ = 0;
  bool refused_ = false;
};

/// A turn for the length of a scope. It leaves the owner's lock held at its end, for the `unique_lock` that it was
/// given, declared before it, to let go.
class LongHold::Turn {
 public:
  Turn(LongHold& hold, std::unique_lock<std::mutex>& lock) : Turn(hold, lock, hold.Take(lock)) {}
  /// For what `Take` answered.
  Turn(LongHold& hold, std::unique_lock<std::mutex>& lock, bool taken) : hold_(hold), lock_(lock), taken_(taken) {}
  ~Turn() {
    if (!taken_) return;
    if (!lock_.owns_lock()) lock_.lock();
    hold_.Give();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  explicit operator bool() const { return taken_; }

 private:
  LongHold& hold_;
  std::unique_lock<std::mutex>& lock_;
  const bool taken_;
};

}  // namespace zvmp::platform
