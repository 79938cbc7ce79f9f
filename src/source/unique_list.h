// Records that callers add and remove by value.
#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "zvmp/com_object.h"

namespace zvmp::source {

template <typename Record, bool kEqual(const Record&, const Record&)>
class UniqueList {
 public:
  /// S_FALSE when an equal record is listed.
  HRESULT Add(const Record& record) {
    const std::lock_guard lock(mutex_);
    if (std::ranges::any_of(records_, EqualTo(record))) return S_FALSE;
    return Guarded([&] {
      records_.push_back(record);
      return S_OK;
    });
  }

  /// E_FAIL when none is.
  HRESULT Remove(const Record& record) {
    const std::lock_guard lock(mutex_);
    return std::erase_if(records_, EqualTo(record)) > 0 ? S_OK : E_FAIL;
  }

  void Clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
  }

  /// The oldest record that `matches`.
  template <typename Predicate>
  std::optional<Record> Find(Predicate matches) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(records_, matches);
    return found != records_.end() ? std::optional(*found) : std::nullopt;
  }

 private:
  static auto EqualTo(const Record& record) {
    return [&record](const Record& listed) { return kEqual(listed, record); };
  }

  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace zvmp::source
