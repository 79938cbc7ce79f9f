// Process-wide state without work at load or at exit.
#pragma once

#include <cstddef>
#include <new>

namespace zvmp::platform {

/// The one `T` of the process, made on first use. It is never destroyed, because a host may exit while the
/// library's threads still run. Give each use a type of its own. One with a lock is `ProcessWideAcrossForks`
/// (platform/across_forks.h), so that the child of a fork does not find it held.
template <typename T>
T& ProcessWide() {
  alignas(T) static std::byte storage[sizeof(T)];
  static T* const instance = new (storage) T();
  return *instance;
}

}  // namespace zvmp::platform
