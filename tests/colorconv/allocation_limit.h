// Makes allocations fail on the thread that asks, so that a test can run out of memory at every step in turn.
#pragma once

#include <cstddef>
#include <optional>

namespace zvmp::colorconv {

/// While it lives, the allocations of its thread after the first `allowed` fail.
class AllocationLimit {
 public:
  explicit AllocationLimit(size_t allowed);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

  /// Whether an allocation has been refused.
  bool Reached() const;
};

}  // namespace zvmp::colorconv
