// The guard through which an object holds its critical section.
#pragma once

#include <mutex>
#include <tuple>

#include "platform/sync.h"

namespace zvmp {

using platform::CriticalSection;
using CAutoLock = std::lock_guard<CriticalSection>;

/// A value that several threads use, each through a copy. The old value of a change is destroyed outside the lock,
/// so it may be a reference whose release calls back.
template <typename T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T value) : value_(std::move(value)) {}

  T Get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  T Exchange(T value) {
    const std::lock_guard lock(mutex_);
    std::swap(value_, value);
    return value;
  }
  void Set(T value) { Exchange(std::move(value)); }
  /// For a process-wide one (`platform::ProcessWideAcrossForks`).
  auto ForkLocks() const { return std::tie(mutex_); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace zvmp
