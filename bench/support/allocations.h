// Counts each thread's allocations, so that a figure leaves out what other threads do meanwhile. A program includes
// this in one of its files.
#pragma once

#include <cstdlib>
#include <new>

namespace zvmp::bench {

inline thread_local size_t allocations = 0;

}  // namespace zvmp::bench

// Not inlined, or GCC takes the pairing of new with free for a mistake.
[[gnu::noinline]] void* operator new(size_t size) {
  ++zvmp::bench::allocations;
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }
