#include <deque>
#include <future>
#include <numeric>
#include <random>

#include <gmock/gmock.h>

#include "guide/values.h"
#include "support/event_log.h"
#include "support/failing_disk.h"
#include "support/files.h"
#include "support/test_clock.h"
#include "tvcontrol/stream_pipe.h"
#include "tvcontrol/timeshift/time_shift_session.h"

namespace zvmp {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Gives one queued block a pull; an empty one stands for the end of the stream.
class LiveSource {
 public:
  void Queue(Bytes block) {
    const std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  PullFunction Function() { return {Pull, this}; }

 private:
  static int32_t Pull(MutableByteSpan destination, void* context) {
    auto& self = *static_cast<LiveSource*>(context);
    const std::lock_guard lock(self.mutex_);
    if (self.blocks_.empty()) return 0;
    const Bytes block = std::move(self.blocks_.front());
    self.blocks_.pop_front();
    std::ranges::copy(block, destination.begin());
    return block.empty() ? kEndOfStream : static_cast<int32_t>(block.size());
  }

  std::mutex mutex_;
  std::deque<Bytes> blocks_;
};

Bytes CmmbFrame(uint8_t id, size_t size) {
  Bytes frame(size, static_cast<uint8_t>(size));
  frame[6] = 0xC0 | id;
  return frame;
}

/// The test takes the writer's turns. Second n of the stream is the words 100 n to 100 n + 99.
class TsStore : public testing::Test {
 protected:
  static constexpr uint32_t kWordsPerSecond = 100;

  void Open(CSegmentBuffer& store, uint32_t length) {
    // The folder is given without a separator.
    ASSERT_TRUE(store.Open({.folder = folder_.Path().u16string(), .length = length}));
    store.SetSource(live_.Function());
  }

  void Receive(uint32_t seconds, CSegmentBuffer* other = nullptr) {
    for (; seconds > 0; --seconds) {
      std::vector<uint32_t> words(kWordsPerSecond);
      std::iota(words.begin(), words.end(), std::exchange(next_word_, next_word_ + kWordsPerSecond));
      live_.Queue(ToBytes({reinterpret_cast<const uint8_t*>(words.data()), words.size() * sizeof words[0]}));
      CSegmentBuffer& store = other != nullptr ? *other : store_;
      store.WriteOnce();
      clock_.Advance(1s);
      store.WriteOnce();
    }
  }

  std::vector<uint32_t> Read(size_t most = 1000) {
    std::vector<uint32_t> words(most);
    const int32_t count = store_.Read({reinterpret_cast<uint8_t*>(words.data()), most * sizeof words[0]});
    EXPECT_GE(count, 0);
    words.resize(static_cast<size_t>(std::max(count, 0)) / sizeof words[0]);
    return words;
  }

  /// Reads at most so many words, which must go on where the last ones ended.
  void ReadOn(size_t most) {
    for (const uint32_t word : Read(most)) ASSERT_EQ(word, expected_word_++);
  }

  test::TestClock clock_;
  test::TempFolder folder_;
  LiveSource live_;
  CTsSegmentBuffer store_;
  uint32_t next_word_ = 0;
  uint32_t expected_word_ = 0;
};

TEST_F(TsStore, AStopLeavesAWriterThatIsStuckInTheFileSystemToFinishAlone) {
  test::StuckDisk disk(".dat");
  auto live = std::make_unique<LiveSource>();
  auto store = std::make_unique<CTsSegmentBuffer>();
  ASSERT_TRUE(store->Open({.folder = folder_.Path().u16string(), .length = 60}));
  store->SetSource(live->Function());
  live->Queue(Bytes(1880, 0x47));
  clock_.Advance(1s);
  ASSERT_TRUE(store->Start());
  ASSERT_TRUE(disk.AwaitHeld());

  // The 2 s of its patience pass at once.
  clock_.SetSpeed(10'000);
  auto stopped = std::async(std::launch::async, [&] { store->Stop(); });
  const bool returned = stopped.wait_for(test::kPatience) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Stop waits for the disk";
  if (!returned) disk.Release();
  stopped.get();
  // The writer calls neither the source nor the buffer again, and deletes its file at its end.
  store.reset();
  live.reset();
  disk.Release();
  EXPECT_TRUE(test::Eventually([&] { return folder_.Files().empty(); }));
}

// The writer was not stuck, having nothing to write, and the files that its store held were closed on the
// caller's thread, which the disk held for as long as it did not answer.
TEST_F(TsStore, AStopDoesNotWaitPastItsPatienceToCloseFilesOnADiskThatDoesNotAnswer) {
  Open(store_, 60);
  Receive(2);
  ASSERT_THAT(folder_.Files(), ElementsAre("ZV_TS_00000001.dat"));
  test::StalledPaths disk(folder_.Path().string());
  clock_.SetSpeed(10'000);
  auto stopped = std::async(std::launch::async, [&] { store_.Stop(); });
  const bool returned = stopped.wait_for(test::kPatience) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Stop waits for the disk";
  disk.Release();
  stopped.get();
  EXPECT_TRUE(test::Eventually([&] { return folder_.Files().empty(); }));
}

TEST_F(TsStore, GivesAJitteryReaderEveryWordOnceAcrossAPauseAndFileDeletions) {
  Open(store_, 90);
  Receive(1);
  ReadOn(40);
  store_.SetPaused(true);
  Receive(30);
  EXPECT_THAT(Read(), IsEmpty());
  EXPECT_EQ(store_.GetPosition(), 30u);
  store_.SetPaused(false);

  std::mt19937 random(1);
  for (uint32_t second = 0; second < 300; ++second) {
    Receive(1);
    const uint32_t due = next_word_ - (27 + random() % 6) * kWordsPerSecond;
    for (int reads = 0; expected_word_ < due && reads < 1000; ++reads) ReadOn(1 + random() % 70);
    ASSERT_GE(expected_word_, due);
  }
  // Seconds 241 to 330 are held.
  EXPECT_EQ(store_.GetDuration(), 90u);
  EXPECT_THAT(folder_.Files(), ElementsAre("ZV_TS_00000005.dat", "ZV_TS_00000006.dat"));
  store_.Stop();
  EXPECT_THAT(folder_.Files(), IsEmpty());
}

TEST_F(TsStore, JumpsOnlyOnASeekOrWhenItsChunkHasExpired) {
  Open(store_, 70);
  Receive(125);
  EXPECT_EQ(store_.GetPosition(), 70u);
  EXPECT_THAT(Read(1), ElementsAre(5500));

  ASSERT_TRUE(store_.SeekBack(10));
  EXPECT_FALSE(store_.SeekBack(71));
  EXPECT_EQ(store_.GetPosition(), 10u);
  EXPECT_THAT(Read(1), ElementsAre(11400));
  EXPECT_EQ(store_.GetPosition(), 10u);

  ASSERT_TRUE(store_.SeekBack(70));
  EXPECT_THAT(Read(1), ElementsAre(5500));
  ASSERT_TRUE(store_.SeekBack(0));
  EXPECT_THAT(Read(1), ElementsAre(12400));
}

TEST_F(TsStore, KeepsWhatAFullDiskRefusedAndReportsTheEndOnceAfterTheLastChunk) {
  Open(store_, 90);
  test::FailingDisk disk(".dat", 600);
  Receive(3);
  live_.Queue({});
  store_.WriteOnce();
  ReadOn(1000);
  EXPECT_THAT(Read(), IsEmpty());

  disk.Allow(SIZE_MAX);
  for (int second = 0; second < 3; ++second) {
    clock_.Advance(1s);
    store_.WriteOnce();
  }
  EXPECT_EQ(store_.GetDuration(), 2u);
  ReadOn(1000);
  EXPECT_EQ(expected_word_, 300u);
  Bytes buffer(4);
  EXPECT_EQ(store_.Read(buffer), kEndOfStream);
  EXPECT_EQ(store_.Read(buffer), 0);
}

TEST_F(TsStore, SharesAFolderWithAnotherAndOverwritesLeftovers) {
  test::WriteFile(folder_ / "ZV_TS_00000001.dat", Bytes(5000, 1));
  CTsSegmentBuffer other;
  Open(store_, 90);
  Open(other, 90);
  Receive(1);
  Receive(1, &other);
  EXPECT_THAT(folder_.Files(), ElementsAre("ZV_TS_00000001.dat", "ZV_TS_00000002.dat"));
  other.Stop();
  EXPECT_EQ(test::ReadFile(folder_ / "ZV_TS_00000001.dat").size(), 400u);
  ReadOn(1000);
  EXPECT_EQ(expected_word_, 100u);
}

class Session : public testing::Test {
 protected:
  Bytes Read(size_t most) {
    Bytes bytes(most);
    bytes.resize(static_cast<size_t>(std::max(session_.Read(bytes), 0)));
    return bytes;
  }

  test::TestClock clock_{20};
  test::TempFolder folder_;
  LiveSource live_;
  CriticalSection data_lock_;
  TimeShiftSession session_{data_lock_, live_.Function()};
};

TEST_F(Session, StoresTheServicesCmmbFramesAndGivesThemWhole) {
  const TimeShiftParams params = {.folder = folder_.Wide(), .length = 10, .frame_id = 5};
  ASSERT_EQ(session_.Start(TimeShiftBufferType::kCmmbFrames, params, true), S_OK);
  EXPECT_EQ(session_.Start(TimeShiftBufferType::kCmmbFrames, params, false), S_FALSE);
  for (const Bytes& frame :
       {CmmbFrame(5, 100'000), CmmbFrame(6, 50), Bytes(6, 5), CmmbFrame(5, 60), CmmbFrame(5, 7)})
    live_.Queue(frame);
  SYSTEMTIME position = {};
  ASSERT_TRUE(
      test::Eventually([&] { return session_.GetPosition(&position, nullptr) == S_OK && position.second == 3; }));
  EXPECT_THAT(Read(200'000), IsEmpty());

  EXPECT_EQ(session_.SetPaused(false), S_OK);
  EXPECT_EQ(Read(200'000), CmmbFrame(5, 100'000));
  EXPECT_THAT(Read(59), IsEmpty());
  EXPECT_EQ(Read(59), CmmbFrame(5, 7));

  const SYSTEMTIME behind = {.second = 1, .milliseconds = 500};
  EXPECT_EQ(session_.Seek(&behind, -1), S_OK);
  EXPECT_EQ(session_.Seek(nullptr, 4000), E_FAIL);
  EXPECT_EQ(Read(60), CmmbFrame(5, 60));
  EXPECT_EQ(session_.Stop(), S_OK);
  EXPECT_THAT(folder_.Files(), IsEmpty());
}

TEST_F(Session, ReadsLiveAfterAStartThatFailed) {
  EXPECT_EQ(session_.Start(TimeShiftBufferType::kTransportStream, {.folder = folder_.Wide()}, false), E_FAIL);
  EXPECT_EQ(session_.Start(TimeShiftBufferType::kCmmbFrames, {.length = 1}, false), E_OUTOFMEMORY);
  EXPECT_EQ(session_.Start(TimeShiftBufferType{3}, {.length = 1}, false), E_FAIL);
  live_.Queue({1, 2, 3});
  EXPECT_THAT(Read(10), ElementsAre(1, 2, 3));

  int32_t milliseconds = 0;
  EXPECT_EQ(session_.GetDuration(nullptr, &milliseconds), E_FAIL);
  EXPECT_EQ(session_.GetDuration(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(session_.Seek(nullptr, -1), E_INVALIDARG);
  EXPECT_EQ(session_.SetPaused(true), E_FAIL);
  EXPECT_EQ(session_.Stop(), E_FAIL);
}

TEST(TimeShiftBuffer, RunsOnceAtATimeAndOnlyWithSomewhereToStore) {
  void* made = nullptr;
  ASSERT_EQ(CreateTimeShiftBuffer(ITimeShiftBuffer::kIid, &made), S_OK);
  const auto buffer = ComPtr<ITimeShiftBuffer>::Adopt(static_cast<ITimeShiftBuffer*>(made));
  const auto params = buffer.As<ITimeShiftParams>();
  const auto control = buffer.As<ITimeShiftControl>();
  const auto seek = buffer.As<ITimeShiftSeek>();
  const auto state = [&] { return ValueOf(*control, &ITimeShiftControl::GetState); };
  PullFunction reader;
  uint32_t chunks = 0;

  EXPECT_EQ(params->GetParam(TimeShiftParam::kReader, &reader, sizeof reader), E_FAIL);
  EXPECT_EQ(buffer->Init({.type = TimeShiftBufferType{3}}), E_FAIL);
  EXPECT_EQ(buffer->Init({.size = 27, .type = TimeShiftBufferType::kTransportStream}), E_INVALIDARG);
  EXPECT_EQ(control->Run(), E_FAIL);
  ASSERT_EQ(buffer->Init({.type = TimeShiftBufferType::kTransportStream}), S_OK);
  EXPECT_EQ(buffer->Init({.type = TimeShiftBufferType::kTransportStream}), E_FAIL);
  EXPECT_EQ(params->GetParam(TimeShiftParam::kReader, &reader, sizeof reader), S_OK);
  // Without a length nothing could ever be read.
  EXPECT_EQ(control->Run(), E_FAIL);
  EXPECT_EQ(state(), TimeShiftState::kNone);

  test::TempFolder folder;
  const TimeShiftParams config = {.folder = folder.Wide(), .length = 10};
  EXPECT_EQ(params->SetParam(TimeShiftParam{4}, &config, sizeof config), E_INVALIDARG);
  EXPECT_EQ(params->SetParam(TimeShiftParam::kConfiguration, &config, sizeof config), S_OK);
  EXPECT_EQ(seek->GetDuration(&chunks), E_FAIL);
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_EQ(control->Run(), E_FAIL);
  EXPECT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(state(), TimeShiftState::kPaused);
  EXPECT_EQ(control->Run(), S_OK);
  EXPECT_EQ(state(), TimeShiftState::kRunning);
  EXPECT_EQ(seek->GetDuration(&chunks), S_OK);
  EXPECT_EQ(seek->Seek(chunks + 1), E_FAIL);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(state(), TimeShiftState::kStopped);
  EXPECT_EQ(seek->GetPosition(&chunks), E_FAIL);
  EXPECT_EQ(buffer->Uninit(), S_OK);
  EXPECT_EQ(state(), TimeShiftState::kNone);
}

}  // namespace
}  // namespace zvmp
