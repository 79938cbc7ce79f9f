// The list behind a guide's services, a service's programs and components, and a program's schedules.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/lock.h"
#include "zvmp/com_object.h"

namespace zvmp {

/// Keeps its objects, under a lock of its own. What leaves the list is released outside that lock.
template <typename T>
class ObjectList {
 public:
  using Items = std::vector<ComPtr<T>>;

  ObjectList() = default;
  explicit ObjectList(Items items) : items_(std::move(items)) {}

  int32_t Count() const {
    const CAutoLock lock(lock_);
    return static_cast<int32_t>(items_.size());
  }
  /// Null outside the list.
  ComPtr<T> At(int64_t index) const {
    const CAutoLock lock(lock_);
    return index >= 0 && index < std::ssize(items_) ? items_[static_cast<size_t>(index)] : nullptr;
  }
  Items Snapshot() const {
    const CAutoLock lock(lock_);
    return items_;
  }

  /// Runs `change` on the items under the lock, and answers what it does.
  template <typename Change>
  auto Modify(Change&& change) {
    const CAutoLock lock(lock_);
    return change(items_);
  }
  Items Exchange(Items items) {
    return Modify([&](Items& listed) { return std::exchange(listed, std::move(items)); });
  }

  /// Inserts before `position`, or at the end when that is not listed; never inserts null. Answers the new count.
  int32_t Insert(T* item, T* position = nullptr) {
    const CAutoLock lock(lock_);
    Guarded([&] {
      if (item != nullptr) items_.emplace(position != nullptr ? Find(position) : items_.end(), item);
      return S_OK;
    });
    return Count();
  }

  struct Removal {
    ComPtr<T> removed;  ///< Null when it was not listed.
    int32_t count;
  };
  Removal Remove(T* item) {
    const CAutoLock lock(lock_);
    const auto found = Find(item);
    if (found == items_.end()) return {nullptr, Count()};
    ComPtr<T> removed = std::move(*found);
    items_.erase(found);
    return {std::move(removed), Count()};
  }

  /// -1 when it is not listed.
  int32_t IndexOf(T* item) const {
    const CAutoLock lock(lock_);
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found != items_.end() ? static_cast<int32_t>(found - items_.begin()) : -1;
  }

 private:
  auto Find(T* item) { return std::find(items_.begin(), items_.end(), item); }

  mutable CriticalSection lock_;
  Items items_;
};

}  // namespace zvmp
