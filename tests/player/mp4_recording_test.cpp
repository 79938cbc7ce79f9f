// 3GP and MP4 recordings through our module, which writes on a thread of its own and on the system's clock.
#include "player/record/mp4_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/file_claim.h"
#include "player_fixture.h"
#include "support/failing_disk.h"
#include "support/test_clock.h"
#include "zvmp/modules/engine_sample.h"
#include "zvmp/modules/recorder.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

class Mp4RecordingTest : public PlayerTest {
 protected:
  Mp4RecordingTest() {
    std::error_code error;
    fs::create_symlink(BinFolder() / ToUtf8(kMp4RecorderModule), folder / ToUtf8(kMp4RecorderModule), error);
    Start(kLiveTv);
    control->AddService();
    Notify(ZVMP_EV_DTV_Connected, ToParam(u"ts"));
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / "rec").u16string().c_str());
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FILE_NAME, u"clip.mp4");
    As<IRecording>()->SetRecordingFormat(kRecordMp4, u"mp4");
    fs::create_directories(out / "rec");
  }

  static bool HasModule() { return fs::exists(BinFolder() / ToUtf8(kMp4RecorderModule)); }

  /// A picture and a sound, which tell the module its tracks, so that it opens the file.
  void FeedTracks() {
    const EngineCallbackTable callbacks = engine->Callbacks();
    for (const bool video : {true, false}) {
      EngineSampleHeader header = {
          .key_frame = 1, .width = 320, .height = 240, .sample_rate = 48'000, .channels = 2};
      CopyText(video ? "h264" : "mp2", header.codec);
      Bytes sample = ToBytes({reinterpret_cast<const uint8_t*>(&header), sizeof header});
      Append(sample, Bytes(100, 0x55));
      const uint8_t* data = sample.data();
      const uint32_t time_ms = 1000;
      (video ? callbacks.video_sample : callbacks.audio_sample)(static_cast<uint32_t>(sample.size()), &data,
                                                                &time_ms, callbacks.context);
    }
  }

  /// Transport-stream packets, handed to the player as the engine would.
  Bytes FeedPackets() {
    Bytes packets(10 * 188, 0x80);
    for (size_t at = 0; at < packets.size(); at += 188) packets[at] = 0x47;
    const EngineCallbackTable callbacks = engine->Callbacks();
    const uint8_t* data = packets.data();
    const auto size = static_cast<uint32_t>(packets.size());
    callbacks.ts_data(&size, &data, callbacks.context);
    return packets;
  }

  /// Records into a FIFO that nobody reads, whose writer waits in open() and is let go by the stop.
  fs::path LetGoAWriterInAFifo() {
    const fs::path fifo = out / "rec/clip000.mp4";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(As<IRecording>()->StartRecording(), S_OK);
    FeedTracks();
    EXPECT_EQ(As<IRecording>()->StopRecording(), S_FALSE) << "the writer was let go";
    return fifo;
  }

  /// Keeps the file name of each OpenFailed and each FileClosed, until the handler is reset.
  void HearRefusals() {
    host->SetHandler([this](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_RECORD_OpenFailed) refused = FromParam<char16_t>(event.p1);
      if (event.code == ZVMP_EV_RECORD_FileClosed) closed = FromParam<char16_t>(event.p1);
    });
  }

  TempFolder out;
  std::u16string refused;
  std::u16string closed;
};

// After a stop let the module's writer go, the host hears when the file is whole, as from a transport-stream
// writer: here once a reader has drained the FIFO. The recorder is then as idle as it was before the recording.
TEST_F(Mp4RecordingTest, AWriterThatWasLetGoReportsTheFileClosedOnceItIsWhole) {
  if (!HasModule()) GTEST_SKIP() << "this build has no MP4 recorder module";
  const auto recording = As<IRecording>();
  const HRESULT idle_stop = recording->StopRecording();
  HearRefusals();
  const fs::path fifo = LetGoAWriterInAFifo();
  EXPECT_EQ(host->Count(ZVMP_EV_RECORD_FileClosed), 0u) << "the file is not whole yet";

  const int reader = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  Bytes drained;
  uint8_t buffer[4096];
  for (ssize_t count = 0; (count = read(reader, buffer, sizeof buffer)) > 0;)
    Append(drained, {buffer, size_t(count)});
  close(reader);
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileClosed));
  host->SetHandler(nullptr);
  EXPECT_EQ(ToUtf8(closed), fifo.string());
  EXPECT_EQ(host->Count(ZVMP_EV_RECORD_WriteFailed), 0u);
  ASSERT_GE(drained.size(), 8u);
  EXPECT_EQ(std::string(drained.begin() + 4, drained.begin() + 8), "ftyp") << "a whole MP4 file went through";

  EXPECT_EQ(recording->StopRecording(), idle_stop);
  EXPECT_EQ(recording->StartRecording(), S_OK) << "the name is free";
  EXPECT_EQ(recording->StopRecording(), S_OK);
}

// A module that answers S_FALSE at once is asked again only once each interval, on the platform's clock, and not in
// a loop that spins a core for as long as its writer has the file.
TEST(Mp4LetGoWriter, IsAskedOnceEachIntervalUntilItHasEnded) {
  struct Module final : ComObject<IMp4Recorder> {
    HRESULT WriteSample(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetFileName(const char*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT Start() override { return E_NOTIMPL; }
    HRESULT Stop() override {
      ++stops;
      return ended ? E_FAIL : S_FALSE;
    }
    std::atomic<int> stops = 0;
    std::atomic<bool> ended = false;
  };
  constexpr int kIntervals = 5;
  TestClock clock;
  const auto module = MakeObject<Module>();
  HRESULT answer = S_OK;
  std::thread waiter([&] { answer = AwaitLetGoWriter(*module); });
  for (int asked = 1; asked <= kIntervals; ++asked) {
    ASSERT_TRUE(Eventually([&] { return module->stops >= asked; }));
    EXPECT_EQ(module->stops, asked) << "asked again within the interval";
    if (asked == kIntervals) module->ended = true;
    clock.Advance(kLetGoWriterPoll);
  }
  waiter.join();
  EXPECT_EQ(answer, E_FAIL) << "what the module answered at last";
  EXPECT_EQ(module->stops, kIntervals + 1);
}

// The module's writer waits in open() for a reader of the FIFO and is let go. A start to that name leaves the FIFO
// alone: opening it would let the writer on. A reader that comes and goes does, and the writer's write then fails,
// raising no signal, which would end the process.
TEST_F(Mp4RecordingTest, AWriterThatWasLetGoKeepsItsFileAndAFailedWriteEndsNoProcess) {
  if (!HasModule()) GTEST_SKIP() << "this build has no MP4 recorder module";
  const fs::path fifo = LetGoAWriterInAFifo();
  const auto recording = As<IRecording>();

  HearRefusals();
  EXPECT_EQ(recording->StartRecording(), E_FAIL);
  EXPECT_EQ(ToUtf8(refused), fifo.string());
  EXPECT_EQ(host->Count(ZVMP_EV_RECORD_OpenFailed), 1u);
  host->SetHandler(nullptr);

  // Until the writer has ended, which it does once a reader has come, whenever that is.
  EXPECT_TRUE(Eventually([&] {
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    return recording->StartRecording() == S_OK;
  }));
  EXPECT_EQ(recording->StopRecording(), S_OK);
}

// Also after a stop let it go: a transport-stream recording to its file, under its name or through a link to its
// folder, waits for it as long as a stop would, and then fails and leaves the FIFO alone, whose opening would let
// the module's writer on.
TEST_F(Mp4RecordingTest, ATransportStreamRecordingLeavesAloneAFileThatTheModulesLetGoWriterStillHas) {
  if (!HasModule()) GTEST_SKIP() << "this build has no MP4 recorder module";
  const fs::path fifo = LetGoAWriterInAFifo();
  const auto recording = As<IRecording>();
  fs::create_directory_symlink(out / "rec", out / "link");

  ASSERT_EQ(recording->SetRecordingFormat(kRecordTransportStream, nullptr), S_OK);
  for (const char* folder : {"rec", "link"}) {
    SCOPED_TRACE(folder);
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / folder).u16string().c_str());
    host->Clear();
    HearRefusals();
    ASSERT_EQ(recording->StartRecording(), S_OK);
    FeedPackets();
    // The writer opens its part for what it has at the stop, and waits for the file meanwhile.
    recording->StopRecording();
    ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_OpenFailed));
    host->SetHandler(nullptr);
    EXPECT_EQ(ToUtf8(refused), (out / folder / "clip000.mp4").string());
    EXPECT_EQ(host->Count(ZVMP_EV_RECORD_FileOpened), 0u);
  }

  // The name is free once a reader has come, and the module's writer, whose write then fails, has ended.
  EXPECT_TRUE(Eventually([&] {
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    return static_cast<bool>(platform::FileClaim(fifo.string(), 0ms));
  }));
}

// The player holds the file against the transport-stream writers, of which the module knows nothing, under its
// every name.
TEST_F(Mp4RecordingTest, AStartLeavesAloneAFileThatATransportStreamWriterStillHas) {
  if (!HasModule()) GTEST_SKIP() << "this build has no MP4 recorder module";
  StuckDisk disk("rec/clip000.mp4");
  const auto recording = As<IRecording>();
  ASSERT_EQ(recording->SetRecordingFormat(kRecordTransportStream, nullptr), S_OK);
  ASSERT_EQ(recording->StartRecording(), S_OK);
  const Bytes packets = FeedPackets();
  // The writer writes what it has at the stop, and is held there.
  EXPECT_EQ(recording->StopRecording(), S_FALSE);
  ASSERT_TRUE(disk.AwaitHeld());
  const fs::path held = out / "rec/clip000.mp4";
  fs::create_directory_symlink(out / "rec", out / "link");
  fs::create_directory(out / "hard");
  fs::create_hard_link(held, out / "hard/clip000.mp4");

  ASSERT_EQ(recording->SetRecordingFormat(kRecordMp4, u"mp4"), S_OK);
  for (const char* folder : {"rec", "link", "hard"}) {
    SCOPED_TRACE(folder);
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / folder).u16string().c_str());
    host->Clear();
    EXPECT_EQ(recording->StartRecording(), E_FAIL);
    EXPECT_EQ(host->Count(ZVMP_EV_RECORD_OpenFailed), 1u);
  }
  disk.Release();
  EXPECT_TRUE(Eventually([&] { return ReadFile(held) == packets; })) << "the file is the writer's";
}

}  // namespace
}  // namespace zvmp::test
