#include "platform/thread.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <future>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "platform/message_window.h"
#include "support/child.h"
#include "support/event_log.h"
#include "support/signals.h"
#include "support/test_clock.h"

namespace zvmp::platform {
namespace {

using test::kPatience;

TEST(Event, AWaitForTwoConsumesOnlyTheFirstThatIsSet) {
  Event first(Event::kAutoReset);
  Event second(Event::kAutoReset);
  first.Set();
  second.Set();
  EXPECT_EQ(WaitForAny({&first, &second}), 0u);
  EXPECT_EQ(WaitForAny({nullptr, &first, &second}), 2u);
  EXPECT_EQ(WaitForAny({&first, &second, nullptr}, 0ms), std::nullopt);
}

TEST(Event, TimesOutOnThePlatformsClock) {
  test::TestClock clock(10'000);
  const Milliseconds start = Now();
  EXPECT_FALSE(Event().Wait(120s));
  EXPECT_GE(Now() - start, 120s);
}

TEST(Thread, AStopCutsItsWaitShortAndItCanRunAgain) {
  Thread thread;
  int runs = 0;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(thread.Start("test", [&](StopToken& stop) { runs += stop.SleepFor(kForever) ? 100 : 1; }));
    EXPECT_FALSE(thread.Start("test", [](StopToken&) {}));
    EXPECT_FALSE(thread.WaitForEnd(1ms));
    thread.Stop();
  }
  EXPECT_EQ(runs, 2);
}

TEST(Thread, IsWaitedForBeyondItsPatienceAndSurvivesAnException) {
  Thread thread;
  bool finished = false;
  thread.Start("test", [&](StopToken& stop) {
    stop.SleepFor(kForever);
    Event().Wait(20ms);
    finished = true;
    throw std::runtime_error("on purpose");
  });
  thread.Stop({1ms, u"slow\n"});
  EXPECT_TRUE(finished);
}

TEST(Thread, MayDestroyItsOwner) {
  const auto done = std::make_shared<Event>();
  Event started;
  auto thread = std::make_unique<Thread>();
  thread->Start("test", [&, done](StopToken& stop) {
    started.Wait();
    thread.reset();
    if (stop.Requested()) done->Set();
  });
  started.Set();
  EXPECT_TRUE(done->Wait(kPatience));
}

TEST(Thread, LetsGoOfARunThatOutlastsItsPatienceAndOutlivesItsOwner) {
  test::TestClock clock(10'000);
  // What the body holds of its own; the stuck call waits for `unstuck`, which no stop reaches.
  const auto unstuck = std::make_shared<Event>();
  const auto ended = std::make_shared<Event>();
  auto thread = std::make_unique<Thread>();
  ASSERT_TRUE(thread->Start("test", [unstuck, ended](StopToken& stop) {
    unstuck->Wait();
    if (stop.Requested()) ended->Set();
  }));
  EXPECT_FALSE(thread->StopWithin({2s, u"stuck\n"}));
  EXPECT_TRUE(thread->Start("test", [](StopToken& stop) { stop.SleepFor(kForever); })) << "it is no longer there";
  // A day of the hastened clock is seconds of real time, and a stop ends this one at once.
  EXPECT_TRUE(thread->StopWithin({std::chrono::hours(24), u"stuck\n"}));
  thread.reset();
  EXPECT_FALSE(ended->IsSet());
  unstuck->Set();
  // At real speed: the hastened clock's patience is milliseconds, which a loaded machine may take to end it.
  clock.SetSpeed(1);
  EXPECT_TRUE(ended->Wait(kPatience));
}

// Its file is then cut as by a kill; a host that waited would hang at its exit for a disk that may never answer.
TEST(Thread, AProcessThatExitsDoesNotWaitForARunThatWasLetGo) {
  // In a child of this process, which waits for none of its parent's threads. Forked without running the program
  // again, which the emulator of other processors cannot.
  GTEST_FLAG_SET(death_test_style, "fast");
  const auto exit_while_stuck = [] {
    std::thread([] {
      std::this_thread::sleep_for(10s);
      std::_Exit(2);
    }).detach();
    static Thread thread;
    const auto never = std::make_shared<Event>();
    thread.Start("stuck", [never](StopToken&) { never->Wait(); });
    thread.StopWithin({1ms, u""});
    std::exit(0);
  };
  EXPECT_EXIT(exit_while_stuck(), testing::ExitedWithCode(0), "");
}

// A child made by a fork has none of its parent's threads but the one that forked: were it to join one, the join
// would fail or never end.
TEST(Thread, AForkedChildNeitherJoinsNorWaitsForTheThreadsOfItsParent) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Each in turn, and the fork only once each has left or sleeps: none is then inside the allocator.
  std::atomic<pid_t> ended_id = 0, running_id = 0;
  const auto stuck_id = std::make_shared<std::atomic<pid_t>>(0);
  // Ended, and not yet joined.
  Thread ended;
  ASSERT_TRUE(ended.Start("ended", [&](StopToken&) { ended_id = gettid(); }));
  ASSERT_TRUE(ended.WaitForEnd(kPatience));
  ASSERT_TRUE(test::HasLeft(ended_id));
  // Waiting for a stop.
  Thread running;
  ASSERT_TRUE(running.Start("running", [&](StopToken& stop) {
    running_id = gettid();
    stop.SleepFor(kForever);
  }));
  ASSERT_TRUE(test::AreAsleep({&running_id}));
  // Let go, and still stuck: the child's exit does not wait for it either.
  const auto unstuck = std::make_shared<Event>();
  Thread stuck;
  ASSERT_TRUE(stuck.Start("stuck", [unstuck, stuck_id](StopToken&) {
    *stuck_id = gettid();
    unstuck->Wait();
  }));
  ASSERT_FALSE(stuck.StopWithin({1ms, u""}));
  ASSERT_TRUE(test::AreAsleep({stuck_id.get()}));

  // The child starts no thread, which the thread sanitizer does not allow after a fork; an alarm ends it if it
  // hangs.
  constexpr unsigned kChildSeconds = 30;
  const auto child = [&] {
    alarm(kChildSeconds);
    ended.Stop();
    running.Stop();
    if (running.IsRunning() || !running.WaitForEnd(0ms)) std::_Exit(2);
    std::exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(running.IsRunning()) << "the parent's is not stopped by the child";
  unstuck->Set();
}

// A module keeps this layer's state of each thread in a block that glibc allocates with malloc for each thread that
// uses it. Only one aligned above malloc's is placed on a multiple of its alignment, and so never 16 bytes past a
// page boundary, where GCC 12's leak checker misreads the block's bounds and crashes at the exit of the process.
TEST(Thread, TheStateOfEachThreadIsAlignedAboveWhatMallocGives) {
  struct Found {
    uintptr_t code;
    std::optional<size_t> alignment;
  } found = {reinterpret_cast<uintptr_t>(&IsLibraryThread), std::nullopt};
  // The thread-local segment of the object that holds this layer's code.
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* data) {
        auto& [code, alignment] = *static_cast<Found*>(data);
        const std::span headers(object->dlpi_phdr, object->dlpi_phnum);
        const bool holds_code = std::ranges::any_of(headers, [&](const auto& header) {
          const uintptr_t start = object->dlpi_addr + header.p_vaddr;
          return header.p_type == PT_LOAD && code >= start && code - start < header.p_memsz;
        });
        if (!holds_code) return 0;
        for (const auto& header : headers) {
          if (header.p_type == PT_TLS) alignment = header.p_align;
        }
        return 1;
      },
      &found);
  ASSERT_TRUE(found.alignment.has_value());
  EXPECT_GT(*found.alignment, alignof(std::max_align_t));
}

TEST(MessageWindow, ATaskThatReopensItsWindowDropsWhatWasQueued) {
  MessageWindow window;
  std::vector<int> order;
  Event queued;
  Event done;
  ASSERT_TRUE(window.Open(u"Test0", nullptr));
  EXPECT_FALSE(MessageWindow().Open(u"Test0", nullptr));

  window.Post([&] { order.push_back(1); });
  window.Post([&] {
    queued.Wait();
    window.Close();
    EXPECT_FALSE(window.Post([] {}));
    EXPECT_TRUE(window.Open(u"Test0", nullptr));
    window.Post([&] {
      order.push_back(3);
      done.Set();
    });
  });
  window.Post([&] { order.push_back(2); });
  queued.Set();

  ASSERT_TRUE(done.Wait(kPatience));
  window.Close();
  EXPECT_THAT(order, ::testing::ElementsAre(1, 3));
}

TEST(MessageWindow, TimersRunOnceOrRepeatUntilKilled) {
  test::TestClock clock;
  std::atomic<int> once = 0;
  std::atomic<int> repeats = 0;
  MessageWindow window;
  window.Open({}, nullptr);
  window.SetTimer(1, 100ms, MessageWindow::kOneShot, [&] { ++once; });
  window.SetTimer(2, 100ms, MessageWindow::kRepeating, [&] { ++repeats; });
  window.SetTimer(3, 100ms, MessageWindow::kOneShot, [] { FAIL(); });
  window.KillTimer(3);
  EXPECT_EQ(once + repeats, 0);
  // A step of the clock that falls just before a wait begins does not count for that wait.
  ASSERT_TRUE(test::Eventually([&] {
    clock.Advance(100ms);
    return repeats >= 3;
  }));
  EXPECT_EQ(once, 1);
}

// A host's handler runs on the library's threads, and what it starts inherits their mask, through exec too: a
// program that writes into a pipe whose reader has gone must end by the signal, as when the host starts it.
TEST(Thread, HasTheSignalMaskOfTheThreadThatStartedItAndSoTheHosts) {
  // A host that blocks a signal of its own, and takes SIGPIPE.
  const auto host = [] {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigaddset(&mask, SIGUSR1);
    sigdelset(&mask, SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    std::promise<std::vector<int>> outer_mask, inner_mask;
    Thread outer, inner;
    outer.Start("outer", [&](StopToken&) {
      outer_mask.set_value(test::BlockedSignals());
      inner.Start("inner", [&](StopToken&) { inner_mask.set_value(test::BlockedSignals()); });
    });
    const std::vector<std::vector<int>> masks = {test::BlockedSignals(&mask), outer_mask.get_future().get(),
                                                 inner_mask.get_future().get()};
    inner.Stop();
    outer.Stop();
    return masks;
  };
  const std::vector<std::vector<int>> masks = std::async(std::launch::async, host).get();
  EXPECT_THAT(masks[0], ::testing::Contains(SIGUSR1));
  EXPECT_THAT(masks[0], ::testing::Not(::testing::Contains(SIGPIPE)));
  EXPECT_EQ(masks[1], masks[0]) << "on a thread that the host's thread started";
  EXPECT_EQ(masks[2], masks[0]) << "on one that a thread of the library's started";
}

}  // namespace
}  // namespace zvmp::platform
