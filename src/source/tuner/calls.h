// Calls that leave the library, to a client or to a driver. No lock is held during one, so whoever takes a callback
// away has to wait for the calls that have already begun. This is the book in which they are kept.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "zvmp/types.h"

namespace zvmp::source {

/// Marks the calling thread as inside a call, which can be awaited by either of two keys.
class CallScope {
 public:
  explicit CallScope(const void* key, const void* second_key = nullptr);
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope();

 private:
  friend class CallBook;

  const void* const keys_[2];
  const uintptr_t thread_;
  int waits_ = 0;
  CallScope* next_ = nullptr;
};

/// Marks the calling thread's calls as held up by a wait for another thread. See `AwaitCalls`.
class WaitScope {
 public:
  WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
  ~WaitScope();
};

/// Returns once no other thread is inside a call with this key. A thread that is itself inside a call does not wait
/// for one that is held up, because the two may be waiting for each other.
void AwaitCalls(const void* key);

bool InsideCall();

/// Runs `work` at once, or from inside a call on a thread of its own: for work that ends the thread, or unloads the
/// code, that the call may have come from.
void RunOutsideCalls(std::function<void()> work);

/// Waits for the work that was put off; does nothing inside a call.
void AwaitDeferredWork();

/// A client's callback. Its calls can be awaited by the callback's context.
template <typename Pair>
class Outlet;

template <typename Result, typename... Arguments>
class Outlet<Callback<Result(void*, Arguments...)>> {
 public:
  using Pair = Callback<Result(void*, Arguments...)>;

  Pair Get() const {
    const std::lock_guard lock(mutex_);
    return pair_;
  }

  /// Does nothing once the outlet is closed.
  void Set(Pair pair) {
    const std::lock_guard lock(mutex_);
    if (!closed_) pair_ = pair;
  }

  /// Answers 0 without a function, and for one that throws.
  Result Call(Arguments... arguments) const {
    return CallIf([] { return true; }, arguments...);
  }

  /// What `condition` saw still held when the call began, as far as `Set` and `Await` can tell.
  template <typename Condition>
  Result CallIf(Condition condition, Arguments... arguments) const noexcept {
    std::unique_lock lock(mutex_);
    const Pair pair = pair_;
    if (!pair || !condition()) return Result();
    const CallScope call(this, pair.context);
    lock.unlock();
    try {
      return pair.function(pair.context, arguments...);
    } catch (...) {
      return Result();
    }
  }

  void Await() const { AwaitCalls(this); }

  /// Lets no further call begin, and waits for those that have.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
      pair_ = {};
    }
    Await();
  }

 private:
  mutable std::mutex mutex_;
  Pair pair_;
  bool closed_ = false;
};

}  // namespace zvmp::source
