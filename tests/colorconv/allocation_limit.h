// Makes allocations fail on the thread that asks, so that a test can run out of memory at every step in turn.
#pragma once

#include <cstddef>
#include <optional>

#include <gtest/gtest.h>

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

/// Runs `attempt` with 0, 1, 2, ... allocations allowed, until it needs no more, and tells `check` each time
/// whether it ran out.
template <typename Attempt, typename Check>
void RunOutOfMemoryAtEachStep(Attempt attempt, Check check) {
  for (size_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
    bool ran_out = false;
    {
      const AllocationLimit limit(allowed);
      attempt();
      ran_out = limit.Reached();
    }
    check(ran_out);
    if (!ran_out) return;
  }
}

}  // namespace zvmp::colorconv
