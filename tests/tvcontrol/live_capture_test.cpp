// Recording and time shift from the tuner, through a real control and player, to the engine.
#include <fstream>
#include <future>

#include <gmock/gmock.h>

#include "framework/disk_call.h"
#include "receiver/receiver.h"
#include "support/failing_disk.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::MatchesRegex;

constexpr uint16_t kVideoPid = 0x101;
constexpr uint32_t kPacketsPerLoop = 16 * TestMultiplex::kPacketsPerStreamAndRound;

size_t GapsIn(ByteSpan stream) {
  const std::vector<uint32_t> numbers = PacketNumbersOf(stream, kVideoPid);
  size_t gaps = 0;
  for (size_t i = 1; i < numbers.size(); ++i) gaps += numbers[i] != (numbers[i - 1] + 1) % kPacketsPerLoop;
  return gaps;
}

class LiveCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.Broadcast(474000, DvbMultiplex{0x1001, {{1, "News", 1}, {2, "Film", 2}}}.Build());
    ASSERT_EQ(tv_.Open(SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBT), S_OK);
    tv_.Scan(474000, 474000, 8000);
    tv_.Select(tv_.Service(u"News").Get());
    tv_.Play();
  }

  int32_t State() { return ValueOf(*tv_.player, &IMediaPlayerControl::GetState); }
  [[nodiscard]] bool EngineGetsMore(size_t packets) {
    const size_t before = tv_.engine->ReceivedSize();
    return Eventually([&] { return tv_.engine->ReceivedSize() >= before + packets * 188; });
  }

  TempFolder out_;
  Bench bench_;
  Receiver tv_{bench_};
};

TEST_F(LiveCapture, RecordsTheServiceUpToTheLastPacketReadAndStopsForAScan) {
  tv_.settings->SetSettingString(ZVMP_PROP_RECORD_FOLDER, out_.Wide().c_str());
  ASSERT_EQ(tv_.player.As<IRecording>()->StartRecording(), S_OK);
  EXPECT_EQ(State(), kPlayerRecording);
  // One block may have been read before the start, and be counted after it.
  ASSERT_TRUE(EngineGetsMore(1000 + ScriptedEngine::kBlockSize / 188));
  tv_.Scan(474000, 474000, 8000);
  EXPECT_THAT(tv_.events->Codes(0x80000, 0x8FFFF),
              ElementsAre(ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_FileClosed));

  ASSERT_THAT(out_.Files(), ElementsAre(MatchesRegex("News_[0-9_]{20}000.ts")));
  const Bytes file = ReadFile(out_ / out_.Files()[0]);
  EXPECT_GE(file.size(), 1000u * 188);
  EXPECT_EQ(file.size() % 188, 0u);
  EXPECT_THAT(PidsOf(file), IsSupersetOf({0x000, 0x100, 0x101, 0x102}));
  EXPECT_EQ(GapsIn(file), 0u);
}

TEST_F(LiveCapture, ResumesWhereItWasPausedAndLeavesNoFile) {
  const auto time_shift = tv_.player.As<ITimeShift>();
  const auto position = [&] {
    int32_t milliseconds = -1;
    time_shift->GetTimeShiftPosition(nullptr, &milliseconds);
    return milliseconds;
  };
  ASSERT_TRUE(EngineGetsMore(100));
  tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, (out_ / "new").u16string().c_str());
  ASSERT_EQ(time_shift->StartTimeShift(kTimeShiftStartPaused), S_OK);
  EXPECT_EQ(State(), kPlayerTimeShiftPaused);
  ASSERT_TRUE(Eventually([&] { return position() >= 2000; }));
  EXPECT_THAT(out_.Files(), ElementsAre("new/ZV_TS_00000001.dat"));

  const auto stored = static_cast<size_t>(std::filesystem::file_size(out_ / out_.Files()[0]));
  const size_t before = tv_.engine->ReceivedSize();
  ASSERT_EQ(tv_.player->ResumeLive(), S_OK);
  ASSERT_TRUE(Eventually([&] { return tv_.engine->ReceivedSize() >= before + stored; }));
  EXPECT_EQ(GapsIn(tv_.engine->Received()), 0u);

  EXPECT_EQ(time_shift->SeekTimeShift(nullptr, 1'000'000), E_FAIL);
  EXPECT_EQ(time_shift->SeekTimeShift(nullptr, 1000), S_OK);
  EXPECT_EQ(time_shift->StopTimeShift(), S_OK);
  EXPECT_EQ(State(), kPlayerPlaying);
  EXPECT_THAT(out_.Files(), IsEmpty());
  EXPECT_TRUE(EngineGetsMore(100));
}

TEST_F(LiveCapture, TimeShiftFallsBackToTheModuleFolderAndNeedsALength) {
  const auto time_shift = tv_.player.As<ITimeShift>();
  ASSERT_EQ(tv_.settings->SetSettingValue(ZVMP_PROP_TIMESHIFT_LENGTH, 0), S_OK);
  EXPECT_EQ(time_shift->StartTimeShift(0), E_FAIL);
  EXPECT_EQ(State(), kPlayerPlaying);

  tv_.settings->SetSettingValue(ZVMP_PROP_TIMESHIFT_LENGTH, 60);
  const auto segment = bench_.folder / "ZV_TS_00000001.dat";
  // One that cannot be made, and one that is there but takes no file, as on a read-only medium; /proc takes none
  // from any process, one with every privilege too.
  const std::filesystem::path folders[] = {out_ / "two/deep", "/proc/self"};
  for (size_t n = 0; n < std::size(folders); ++n) {
    SCOPED_TRACE(folders[n]);
    ASSERT_EQ(tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, folders[n].u16string().c_str()), S_OK);
    ASSERT_EQ(time_shift->StartTimeShift(0), S_OK);
    EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_TimeShiftFolderFallback), n + 1);
    EXPECT_TRUE(Eventually([&] { return exists(segment); }));
    if (n + 1 < std::size(folders)) {
      ASSERT_EQ(time_shift->StopTimeShift(), S_OK);
      EXPECT_TRUE(Eventually([&] { return !exists(segment); }));
    }
  }
  tv_.player->Close();
  EXPECT_FALSE(exists(segment));
}

// As for a user who may write neither the time-shift folder nor the module folder, where the library is installed:
// there is nowhere to store, and the host hears where the buffer would have gone.
TEST_F(LiveCapture, TimeShiftFailsWhenNeitherItsFolderNorTheModuleFolderTakesAFile) {
  const auto time_shift = tv_.player.As<ITimeShift>();
  ASSERT_EQ(tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, u"/proc/self"), S_OK);
  std::vector<std::u16string> fallbacks;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_TimeShiftFolderFallback) fallbacks.emplace_back(FromParam<char16_t>(event.p1));
  });
  ASSERT_TRUE(SetModuleFolder(u"/proc/self"));
  const HRESULT started = time_shift->StartTimeShift(0);
  SetModuleFolder(bench_.folder.Wide());
  tv_.events->SetHandler(nullptr);
  EXPECT_EQ(started, E_FAIL);
  EXPECT_EQ(State(), kPlayerPlaying);
  EXPECT_THAT(fallbacks, ElementsAre(u"/proc/self/"));
  EXPECT_TRUE(EngineGetsMore(100)) << "live, as before";
}

// A time-shift folder on a share that answers slowly, but within the call's patience, is where the buffer goes: the
// folder that it would fall back to has been looked at first, and takes little of that time.
TEST_F(LiveCapture, TimeShiftUsesAFolderThatAnswersWithinTheCallsPatience) {
  // Long enough for a start that has given up to fall back and return.
  constexpr Milliseconds kSettle = 200ms;
  const auto slow = out_ / "slow";
  ASSERT_EQ(tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, slow.u16string().c_str()), S_OK);
  {
    StalledPaths disk("/slow");
    TestClock clock;
    auto started = std::async(std::launch::async, [&] { return tv_.player.As<ITimeShift>()->StartTimeShift(0); });
    ASSERT_TRUE(disk.AwaitHeld());
    clock.Advance(kDiskPatience * 3 / 4);
    EXPECT_EQ(started.wait_for(kSettle), std::future_status::timeout) << "the start still waits for its folder";
    disk.Release();
    EXPECT_EQ(started.get(), S_OK);
  }
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_TimeShiftFolderFallback), 0u);
  EXPECT_TRUE(Eventually([&] { return exists(slow / "ZV_TS_00000001.dat"); }));
}

// A host's handler on the control hears, in a call that has spent its time on a folder that does not answer, where
// the buffer goes instead, and sets another player's folder: that call has time of its own to look at it.
TEST_F(LiveCapture, ACallThatAHandlerOnTheControlMakesHasItsOwnTime) {
  const auto stalled = out_ / "stalled";
  ASSERT_EQ(tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, stalled.u16string().c_str()), S_OK);
  const auto not_a_folder = out_ / "file";
  std::ofstream(not_a_folder) << "in the way";
  ComPtr<IMediaPlayerControl> other;
  ASSERT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, other.PutVoid()), S_OK);
  const auto other_events = MakeObject<EventLog>();
  ASSERT_EQ(other->Advise(0, other_events.Get()), S_OK);
  std::atomic<bool> heard = false;
  const auto on_control = MakeObject<EventLog>();
  on_control->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_TimeShiftFolderFallback || heard.exchange(true)) return;
    other.As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, not_a_folder.u16string().c_str());
  });
  ASSERT_EQ(tv_.control->Advise(7, on_control.Get()), S_OK);
  {
    StalledPaths disk("stalled");
    TestClock clock;
    auto started = std::async(std::launch::async, [&] { return tv_.player.As<ITimeShift>()->StartTimeShift(0); });
    ASSERT_TRUE(disk.AwaitHeld());
    // Until the start has run out of time.
    ASSERT_TRUE(Eventually([&] {
      if (heard) return true;
      clock.Advance(kDiskPatience / 8);
      return false;
    }));
    EXPECT_EQ(started.get(), S_OK) << "in the module folder";
  }
  tv_.control->Unadvise(7, on_control.Get());
  EXPECT_EQ(other_events->Count(ZVMP_EV_DTV_FolderSettingInvalid), 1u) << "the folder was looked at";
  other->Close();
}

// The folder was made on the caller's thread, in the player's turn, which the Close waited for as long as the disk.
TEST_F(LiveCapture, ACloseEndsATimeShiftStartThatWaitsForAFolderThatDoesNotAnswer) {
  const auto stalled = out_ / "stalled";
  ASSERT_EQ(tv_.settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, stalled.u16string().c_str()), S_OK);
  StalledPaths disk("stalled");
  auto started = std::async(std::launch::async, [&] { return tv_.player.As<ITimeShift>()->StartTimeShift(0); });
  ASSERT_TRUE(disk.AwaitHeld());
  auto closed = std::async(std::launch::async, [&] { return tv_.player->Close(); });
  EXPECT_EQ(closed.wait_for(kPatience), std::future_status::ready) << "the Close waits for the disk";
  disk.Release();
  EXPECT_EQ(started.get(), E_FAIL);
  EXPECT_EQ(closed.get(), S_OK);
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_TimeShiftFolderFallback), 0u);
}

}  // namespace
}  // namespace zvmp::test
