// Process-wide state that the threads of the process share, made whole for the child of a fork.
#pragma once

#include <mutex>
#include <new>
#include <tuple>

#include "platform/process_wide.h"

namespace zvmp::platform {

/// What a fork does with one process-wide object: `lock` before it, `try_lock` while others are held.
struct ForkHandling {
  void (*lock)();
  bool (*try_lock)();
  void (*unlock_in_parent)();
  void (*resume_in_child)();
};

/// Registers `handling` for every later fork. The locks of all that is registered are taken together, without
/// waiting for one while holding another, so that no order of theirs can deadlock against a thread that takes two.
void HandleForks(const ForkHandling& handling);

namespace across_forks {

inline void ResumeInChild(std::mutex& lock) { lock.unlock(); }

/// Its holder was the parent's thread that forked, which has another id in the child, so it cannot be given back.
inline void ResumeInChild(std::recursive_mutex& lock) {
  lock.unlock();  // For a sanitizer's records; the lock itself refuses.
  new (&lock) std::recursive_mutex();
}

template <typename... Locks>
void LockAll(Locks&... locks) {
  if constexpr (sizeof...(Locks) == 1) {
    (locks.lock(), ...);
  } else {
    std::lock(locks...);
  }
}

template <typename... Locks>
bool TryLockAll(Locks&... locks) {
  if constexpr (sizeof...(Locks) == 1) {
    return (locks.try_lock() && ...);
  } else {
    return std::try_lock(locks...) == -1;
  }
}

template <typename T>
struct Handlers {
  static void Lock() {
    std::apply([](auto&... locks) { LockAll(locks...); }, Locks());
  }
  static bool TryLock() {
    return std::apply([](auto&... locks) { return TryLockAll(locks...); }, Locks());
  }
  static void Unlock() {
    std::apply([](auto&... locks) { (locks.unlock(), ...); }, Locks());
  }
  static void ResumeInChild() {
    std::apply([](auto&... locks) { (across_forks::ResumeInChild(locks), ...); }, Locks());
    if constexpr (requires(T& object) { object.AfterForkInChild(); }) ProcessWide<T>().AfterForkInChild();
  }
  static auto Locks() { return ProcessWide<T>().ForkLocks(); }

  static constexpr ForkHandling kHandling = {&Lock, &TryLock, &Unlock, &ResumeInChild};
};

}  // namespace across_forks

/// The one `T` of the process, as `ProcessWide` makes it, whose locks a fork holds, so that the child finds none of
/// them held by a thread that it has not. `T::ForkLocks()` answers them, a tuple of references (`std::tie`); a
/// `T::AfterForkInChild()` then drops from the child's copy what the parent's other threads had in it.
template <typename T>
T& ProcessWideAcrossForks() {
  T& object = ProcessWide<T>();
  static const bool handled = (HandleForks(across_forks::Handlers<T>::kHandling), true);
  (void)handled;
  return object;
}

}  // namespace zvmp::platform
