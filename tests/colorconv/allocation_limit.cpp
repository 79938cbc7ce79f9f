/*
 * Replaces operator new and delete for the whole test program and charges each allocation to a
 * per-thread budget, which an AllocationLimit sets and its destructor lifts. Threads without a
 * budget go straight to malloc.
 */
#include "allocation_limit.h"

#include <cstdlib>
#include <new>

namespace zvmp::colorconv {
namespace {

thread_local std::optional<size_t> allowed_allocations;
thread_local bool refused = false;

}  // namespace

AllocationLimit::AllocationLimit(size_t allowed) {
  allowed_allocations = allowed;
  refused = false;
}

AllocationLimit::~AllocationLimit() { allowed_allocations.reset(); }

bool AllocationLimit::Reached() const { return refused; }

}  // namespace zvmp::colorconv

// Not inlined, or GCC takes the pairing of new with free for a mistake.
[[gnu::noinline]] void* operator new(size_t size) {
  using zvmp::colorconv::allowed_allocations;
  if (allowed_allocations) {
    if (*allowed_allocations == 0) {
      zvmp::colorconv::refused = true;
      throw std::bad_alloc();
    }
    // With a budget of 1, the first call leaves 0 here and the second throws before it reaches
    // malloc.
    --*allowed_allocations;
  }
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }
