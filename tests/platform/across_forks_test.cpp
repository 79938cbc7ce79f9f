#include "platform/across_forks.h"

#include <fcntl.h>
#include <paths.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <gmock/gmock.h>

#include "platform/format.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "support/child.h"
#include "support/event_log.h"
#include "support/files.h"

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

constexpr unsigned kChildSeconds = 10;
constexpr int kRefused = 0;
constexpr int kDone = 1;

// A fork waits for no module that is being loaded, however long its start takes. The child of a parent that was
// loading one loads none, since the loader's own records may be half changed there.
TEST(AcrossForks, AForkWaitsForNoModuleLoadAndItsChildLoadsNone) {
  int started[2], gate[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  ASSERT_EQ(setenv("ZVMP_TEST_MODULE_GATE", Format("%d %d", started[1], gate[0]).c_str(), 1), 0);
  const std::string file = (test::BinFolder() / "test_modules" / "GatedModule.dll").string();
  std::atomic<pid_t> loading = 0;
  std::thread loader([&] {
    loading = gettid();
    EXPECT_TRUE(Module::Load(file));
  });
  char byte = 0;
  ASSERT_EQ(read(started[0], &byte, 1), 1);
  ASSERT_TRUE(test::AreAsleep({&loading}));

  const auto let_go = [&] { EXPECT_EQ(write(gate[1], &byte, 1), 1); };
  const auto code =
      test::ExitCodeOfChildInTime([&] { return Module::Load(file) ? kDone : kRefused; }, kChildSeconds, let_go);
  EXPECT_TRUE(code.has_value()) << "the fork waited for the load";
  EXPECT_EQ(code.value_or(kRefused), kRefused);
  if (code) let_go();
  loader.join();
  for (const int end : {started[0], started[1], gate[0], gate[1]}) close(end);
  unsetenv("ZVMP_TEST_MODULE_GATE");
}

// A fork waits for no line that the log's daemon does not take. The C library holds a lock of its own while it
// sends one, which no fork gives back: the child of a parent that was sending sends none, and goes on.
TEST(AcrossForks, AForkWaitsForNoLineThatTheLogDoesNotTake) {
  // On a thread with a mount namespace of its own, where the log's socket is one that nobody reads.
  struct {
    Event ready;
    std::atomic<pid_t> thread = 0;
    std::atomic<int> socket = -1;
    std::atomic<bool> enough = false;
  } sender;
  std::thread sending([&] {
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {.sun_family = AF_UNIX};
    std::strncpy(address.sun_path, _PATH_LOG, sizeof address.sun_path - 1);
    if (socket >= 0 && unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("log", "/dev", "tmpfs", 0, nullptr) == 0 &&
        bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      sender.socket = socket;
    } else if (socket >= 0) {
      close(socket);
    }
    sender.thread = gettid();
    sender.ready.Set();
    while (sender.socket >= 0 && !sender.enough) DebugText("[AcrossForks] A line that nobody reads\n");
  });
  const auto let_go = [&] {
    sender.enough = true;
    if (const int socket = sender.socket.exchange(-1); socket >= 0) close(socket);
  };
  ASSERT_TRUE(sender.ready.Wait(test::kPatience));
  if (sender.socket < 0) {
    sending.join();
    GTEST_SKIP() << "no mount namespace of its own for a thread: " << std::strerror(errno);
  }
  // Once the socket's queue is full, each send waits.
  ASSERT_TRUE(test::AreAsleep({&sender.thread}));

  const auto code = test::ExitCodeOfChildInTime(
      [] {
        DebugText("[AcrossForks] A line of the child\n");
        return kDone;
      },
      kChildSeconds, let_go);
  EXPECT_TRUE(code.has_value()) << "the fork waited for the log";
  EXPECT_EQ(code.value_or(kDone), kDone);
  let_go();
  sending.join();
  closelog();
}

}  // namespace
}  // namespace zvmp::platform
