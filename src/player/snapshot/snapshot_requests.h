// The snapshots and thumbnails that wait for a picture.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace zvmp {

/// Served in the order of the requests, so that each gets the events of its own kind. Any thread may call.
class SnapshotRequests {
 public:
  enum class Kind { kSnapshot, kThumbnail };

  void Add(Kind kind) {
    const std::lock_guard lock(mutex_);
    kinds_.push_back(kind);
  }
  /// The oldest request, which is then no longer waiting.
  std::optional<Kind> Take() {
    const std::lock_guard lock(mutex_);
    if (kinds_.empty()) return std::nullopt;
    const Kind kind = kinds_.front();
    kinds_.pop_front();
    return kind;
  }
  /// Forgets them all, and answers how many there were.
  size_t Clear() {
    const std::lock_guard lock(mutex_);
    return std::exchange(kinds_, {}).size();
  }
  size_t Count() const {
    const std::lock_guard lock(mutex_);
    return kinds_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Kind> kinds_;
};

}  // namespace zvmp
