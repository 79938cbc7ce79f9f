// Counts the allocations of the whole program, which includes this in one of its files.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace zvmp::bench {

inline std::atomic<size_t> allocations;

}  // namespace zvmp::bench

// Not inlined, or GCC takes the pairing of new with free for a mistake.
[[gnu::noinline]] void* operator new(size_t size) {
  zvmp::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }
