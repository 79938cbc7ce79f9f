// A host that changes channel and opens and closes the player again and again, on the DVB-T demo broadcast with the
// real engine: after the first rounds, what it holds of the heap, threads and open files stays where it was.
// ZVMP_SOAK_CHANGES and ZVMP_SOAK_ROUNDS set the counts; the figures go to the test's output.

#include <malloc.h>

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "broadcast/test_picture.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/modules/engine.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"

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
// What the engine's and the guide's buffers hold differs from one service to the next, by some hundred kilobytes; a
// leak of a kilobyte a change shows within the full count.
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
void ExpectSettled(const Usage& before, const char* what, uint32_t count) {
  Usage after;
  const bool settled = Eventually([&] {
    after = Measure();
    return after.threads <= before.threads && after.files <= before.files;
  });
  std::cout << what << ": after " << kSettledRounds << ", " << before << "; after " << count << ", " << after
            << '\n';
  EXPECT_TRUE(settled) << what;
  EXPECT_LE(after.heap, before.heap + kHeapSlack) << what;
}

/// A host's player on the live DVB-T context, up to the moment it is connected.
class Host {
 public:
  explicit Host(const TempFolder& work) {
    EXPECT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u""), S_OK);
    EXPECT_EQ(manager_->Start(0), S_OK);
    ComPtr<IEnumSourceContext> contexts;
    EXPECT_EQ(manager_->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()), S_OK);
    EXPECT_EQ(contexts->Next(1, context_.Put(), nullptr), S_OK);
    EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()), S_OK);
    events_->SetHandler([&](const LoggedEvent& event) {
      if (event.code != ZVMP_EV_PLAYER_RawFrame) return;
      const auto& frame = *FromParam<const EngineRawFrame>(event.p1 - offsetof(EngineRawFrame, planes));
      station_ = broadcast::ReadPictureMark(frame.planes[0], frame.strides[0], frame.width, frame.height).clip_id;
    });
    EXPECT_EQ(player_->Open(context_.Get(), nullptr, nullptr, 0, events_.Get()), S_OK);
    EXPECT_TRUE(events_->Await(ZVMP_EV_DTV_ConnectResult, 0));
    const auto settings = player_.As<IPlayerSettings>();
    settings->SetSettingString(kSettingWorkFolder, work.Wide().c_str());
    settings->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
    EXPECT_EQ(player_->GetControl(control_.Put()), S_OK);
    scan_ = control_.As<IChannelScan>();
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() {
    player_->Close();
    manager_->Stop();
  }

  IChannelScan& Scan() { return *scan_; }

  [[nodiscard]] bool ScanDemo() {
    return scan_->ScanRange(474000, 490000, 8000, 0, nullptr) == S_OK && events_->Await(ZVMP_EV_DTV_ScanComplete);
  }

  /// Plays the television service that was selected, up to a picture of its station.
  [[nodiscard]] bool PlayWhenTuned(unsigned station) {
    const bool played = events_->Await(ZVMP_EV_DTV_TuneDone, 0) && Succeeded(player_->Play()) &&
                        Eventually([&] { return station_ == station; });
    events_->Clear();
    return played;
  }

 private:
  ComPtr<EventLog> events_ = MakeObject<EventLog>();
  std::atomic<unsigned> station_ = 0;
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<ISourceContext> context_;
  ComPtr<IMediaPlayerControl> player_;
  ComPtr<IDigitalTVControl> control_;
  ComPtr<IChannelScan> scan_;
};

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
    if (change == kSettledRounds) settled = Measure();
    const uint32_t index = change % kTelevisionServices;
    ASSERT_EQ(host.Scan().SelectServiceByIndex(static_cast<int32_t>(index)), S_OK) << change;
    ASSERT_TRUE(host.PlayWhenTuned(index + 1)) << change;
  }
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
