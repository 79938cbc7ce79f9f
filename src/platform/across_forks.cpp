#include "platform/across_forks.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace zvmp::platform {
namespace {

// Of this copy of the layer: one for each process-wide type that its threads share.
constexpr size_t kMostHandled = 32;

// Made at load without work, and filled on first use: a place once taken is never given back.
constinit std::atomic<size_t> taken_places = 0;
constinit std::atomic<const ForkHandling*> handled[kMostHandled] = {};
// Which of them the fork in progress holds; the C library runs one fork's handlers at a time.
constinit const ForkHandling* held[kMostHandled] = {};
constinit size_t held_count = 0;

/// Takes every lock, waiting only for the first while holding none and giving all back when another is taken,
/// which the next turn then waits for first.
void LockAll() {
  held_count = 0;
  for (size_t place = 0; place < std::min(taken_places.load(), kMostHandled); ++place) {
    if (const ForkHandling* handling = handled[place].load()) held[held_count++] = handling;
  }
  for (size_t first = 0; held_count > 0;) {
    held[first]->lock();
    size_t refused = held_count;
    for (size_t index = 0; index < held_count && refused == held_count; ++index) {
      if (index != first && !held[index]->try_lock()) refused = index;
    }
    if (refused == held_count) return;
    for (size_t index = 0; index < refused; ++index) {
      if (index != first) held[index]->unlock_in_parent();
    }
    held[first]->unlock_in_parent();
    first = refused;
  }
}

void UnlockInParent() {
  for (size_t index = 0; index < held_count; ++index) held[index]->unlock_in_parent();
}

void ResumeInChild() {
  for (size_t index = 0; index < held_count; ++index) held[index]->resume_in_child();
}

}  // namespace

void HandleForks(const ForkHandling& handling) {
  static const int registered = pthread_atfork(&LockAll, &UnlockInParent, &ResumeInChild);
  (void)registered;
  const size_t place = taken_places.fetch_add(1);
  // A type more than the table has room for is a fault of this layer's build, found by its own tests.
  if (place >= kMostHandled) std::abort();
  handled[place].store(&handling);
}

}  // namespace zvmp::platform
