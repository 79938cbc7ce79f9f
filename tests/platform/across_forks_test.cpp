#include "platform/across_forks.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "support/child.h"

namespace zvmp::platform {
namespace {

struct Outer {
  auto ForkLocks() { return std::tie(mutex); }
  std::mutex mutex;
};

struct Inner {
  auto ForkLocks() { return std::tie(mutex, recursive); }
  void AfterForkInChild() { ++forks; }
  std::mutex mutex;
  std::recursive_mutex recursive;
  int forks = 0;
};

// A fork takes the locks of all that it holds; a thread that holds one of them while it takes another must not find
// the fork holding that other and waiting for the first, whatever order they were first used in.
TEST(AcrossForks, AChildFindsEveryLockFreeWhileTheParentsThreadsTakeThemInOrder) {
  constexpr int kChildren = 200;
  constexpr unsigned kChildSeconds = 5;
  // Ends the test's process if a fork deadlocks.
  constexpr unsigned kParentSeconds = 120;
  constexpr int kAllFree = 0;
  constexpr int kOneHeld = 1;
  // First used in the order of the locks, so that one fork handler for each, each run in the reverse order of its
  // registration, would take the inner first.
  Outer& outer = ProcessWideAcrossForks<Outer>();
  Inner& inner = ProcessWideAcrossForks<Inner>();
  std::atomic<bool> done = false;
  std::thread nester([&] {
    while (!done) {
      const std::lock_guard outside(outer.mutex);
      const std::lock_guard inside(inner.mutex);
      const std::lock_guard again(inner.recursive);
      const std::lock_guard twice(inner.recursive);
    }
  });

  alarm(kParentSeconds);
  int code = kAllFree, child = 0;
  for (; child < kChildren && code == kAllFree; ++child) {
    code = test::ExitCodeOfChild(
        [&] {
          const bool all_free = outer.mutex.try_lock() && inner.mutex.try_lock() && inner.recursive.try_lock() &&
                                inner.recursive.try_lock();
          return all_free && inner.forks == 1 ? kAllFree : kOneHeld;
        },
        kChildSeconds);
  }
  alarm(0);
  done = true;
  nester.join();
  EXPECT_EQ(code, kAllFree) << "child " << child << (code == kOneHeld ? " found a lock held" : " hung");
  EXPECT_EQ(inner.forks, 0) << "the parent's copy is left as it is";
}

}  // namespace
}  // namespace zvmp::platform
