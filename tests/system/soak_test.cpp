// A host that changes channel and opens and closes the player again and again, on the DVB-T demo broadcast with the
// real engine: after the first rounds, what it holds of the heap, threads and open files stays where it was.
// ZVMP_SOAK_CHANGES and ZVMP_SOAK_ROUNDS set the counts; the figures go to the test's output.

#include <malloc.h>

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "system/live_host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator, which mallinfo2 does not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define ZVMP_SANITIZER_HEAP 1
#endif

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSettledRounds = 10;
constexpr uint32_t kTelevisionServices = 4;  // The first four of the demo; the fifth is radio.
// Both readings are taken on the same service, once it has played for two of its key-frame intervals. Before that
// its decoders are still growing: the one that showed the first picture goes a moment later (1.2 MB), and the frame
// pool, the decoder's tables and the demuxer's parser fill in during the first pictures (up to 1 MB more), so that
// a reading at the first picture lies anywhere within 1.7 MB. Played on, two readings differ by some tens of
// kilobytes; a leak of 30 kilobytes a change shows within the full count.
constexpr unsigned kSteadyPictures = 50;
constexpr size_t kHeapSlack = 1 << 20;

uint32_t CountFromEnvironment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

struct Usage {
  size_t heap = 0;
  size_t threads = 0;
  size_t files = 0;
};

size_t CountEntries(const char* folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

Usage Measure() {
#ifdef ZVMP_SANITIZER_HEAP
  const size_t heap = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  const size_t heap = info.uordblks + info.hblkhd;
#endif
  // The folder iterator holds one descriptor of its own while it counts.
  return {heap, CountEntries("/proc/self/task"), CountEntries("/proc/self/fd") - 1};
}

std::ostream& operator<<(std::ostream& out, const Usage& usage) {
  return out << usage.heap << " bytes of heap, " << usage.threads << " threads, " << usage.files << " files";
}

/// Threads end, and their descriptors close, a moment after they report their last event; the counts may take it.
/// So may the heap: the engine and its decoders free what a new service's first pictures needed as the stream goes
/// on, and one reading may catch them before that. What leaks stays, and no wait takes it away.
void ExpectSettled(const Usage& before, const char* what, uint32_t count) {
  Usage after;
  const bool settled = Eventually([&] {
    after = Measure();
    return after.threads <= before.threads && after.files <= before.files && after.heap <= before.heap + kHeapSlack;
  });
  std::cout << what << ": after " << kSettledRounds << ", " << before << "; after " << count << ", " << after
            << '\n';
  EXPECT_TRUE(settled) << what;
  EXPECT_LE(after.heap, before.heap + kHeapSlack) << what;
}

class Soak : public testing::Test {
 protected:
  Soak() {
    broadcast::WriteDemo("dvb-t", air_.Path(), broadcast::MakeTime(2026, 1, 31, 20));
    setenv("ZVMP_AIR", air_.Path().c_str(), 1);
    setenv("ZVMP_AIR_SPEED", "8", 1);
  }

  TempFolder air_, work_;
};

TEST_F(Soak, ChannelChangesHoldNoMoreThanTheFirstTen) {
  const uint32_t changes = std::max(CountFromEnvironment("ZVMP_SOAK_CHANGES", 50), kSettledRounds);
  Host host(work_);
  ASSERT_TRUE(host.ScanDemo());
  Usage settled;
  // Each step goes to the next service, which is on the other multiplex every second time.
  for (uint32_t change = 0; change < changes; ++change) {
    if (change == kSettledRounds) {
      ASSERT_TRUE(host.PlayOn(kSteadyPictures));
      settled = Measure();
    }
    const uint32_t index = change % kTelevisionServices;
    ASSERT_EQ(host.Scan().SelectServiceByIndex(static_cast<int32_t>(index)), S_OK) << change;
    ASSERT_TRUE(host.PlayWhenTuned(index + 1)) << change;
  }
  ASSERT_TRUE(host.PlayOn(kSteadyPictures));
  ExpectSettled(settled, "channel changes", changes);
}

TEST_F(Soak, OpenAndCloseHoldNoMoreThanTheFirstTen) {
  const uint32_t rounds = std::max(CountFromEnvironment("ZVMP_SOAK_ROUNDS", 20), kSettledRounds);
  Usage settled;
  for (uint32_t round = 0; round < rounds; ++round) {
    if (round == kSettledRounds) settled = Measure();
    Host host(work_);
    const bool first = round % 2 == 0;
    const char16_t* locator =
        first ? u"DVB-T://474000KHz/8000KHz/?1/65281/65638" : u"DVB-T://490000KHz/8000KHz/?2/65281/131176";
    ASSERT_EQ(host.Scan().SelectLocatorText(locator), S_OK) << round;
    ASSERT_TRUE(host.PlayWhenTuned(first ? 2 : 4)) << round;
  }
  ExpectSettled(settled, "open and close", rounds);
}

}  // namespace
}  // namespace zvmp::test
