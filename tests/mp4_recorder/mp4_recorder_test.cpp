// The recorder's files: what a name holds at any moment, and what its writer's end leaves, whatever way it ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/file.h"
#include "support/event_log.h"
#include "support/failing_disk.h"
#include "support/files.h"
#include "support/signals.h"
#include "zvmp/modules/engine_sample.h"
#include "zvmp/modules/recorder.h"

namespace zvmp::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

constexpr uint32_t kFrameMs = 40;
constexpr std::string_view kOldContent = "an earlier recording";

/// A picture, always a key frame, or a sound, as the engine hands them over.
Bytes EngineSample(bool video) {
  EngineSampleHeader header = {.key_frame = 1, .width = 320, .height = 240, .sample_rate = 48'000, .channels = 2};
  CopyText(video ? "mpeg2video" : "mp2", header.codec);
  Bytes sample = ToBytes({reinterpret_cast<const uint8_t*>(&header), sizeof header});
  Append(sample, Bytes(100, 0x55));
  return sample;
}

bool Plays(const std::filesystem::path& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* file = nullptr;
  if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_close_input(&file);
  return true;
}

class Mp4RecorderTest : public testing::Test {
 protected:
  Mp4RecorderTest() {
    IMp4Recorder* made = nullptr;
    EXPECT_EQ(CoCreate3gpMp4Recorder(CLSID_Mp4Recorder, &made), S_OK);
    recorder = ComPtr<IMp4Recorder>::Adopt(made);
  }

  HRESULT StartOn(const std::filesystem::path& path) {
    const std::string name = path.string();
    return Failed(recorder->SetFileName(name.c_str(), static_cast<uint32_t>(name.size() + 1))) ? E_FAIL
                                                                                               : recorder->Start();
  }

  /// Pictures and sounds of `frames` frames' time; each picture begins a fragment.
  void Feed(uint32_t frames) {
    for (uint32_t frame = 0; frame < frames; ++frame, time_ms += kFrameMs) {
      for (const bool video : {true, false}) {
        const Bytes sample = EngineSample(video);
        recorder->WriteSample(video, static_cast<uint32_t>(sample.size()), sample.data(), time_ms, 0);
      }
    }
  }

  TempFolder folder;
  const std::filesystem::path path = folder / "clip.mp4";
  ComPtr<IMp4Recorder> recorder;
  uint32_t time_ms = 1000;
};

// Until the file begins with its index the name holds the earlier file, and from then on one that plays: a host
// that is killed at any moment leaves no file that no player reads. What is written in between goes to a temporary
// file beside it, which its writer holds, and which takes the name and leaves nothing behind.
TEST_F(Mp4RecorderTest, AFileTakesItsNameOnlyOnceItBeginsWithItsIndex) {
  WriteFile(path, kOldContent);
  ASSERT_EQ(StartOn(path), S_OK);
  EXPECT_EQ(ReadFile(path), ToBytes(AsBytes(kOldContent)));
  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(Eventually([&] {
    return !platform::File((folder / files[0]).string(), platform::File::kRead).TryLock();
  })) << "the temporary file is held against the saves of processes that cannot see this one";
  EXPECT_TRUE(Eventually([&] {
    Feed(1);
    if (ReadFile(path) == ToBytes(AsBytes(kOldContent))) return false;
    EXPECT_TRUE(Plays(path)) << "the name went to a file without its index";
    return true;
  }));
  EXPECT_EQ(recorder->Stop(), S_OK);
  EXPECT_TRUE(Plays(path));
  EXPECT_THAT(folder.Files(), ElementsAre("clip.mp4"));
}

// A recording over a file keeps what a transport-stream recording over it keeps: its permissions, its owner, and
// its other names, which all reach the recording.
TEST_F(Mp4RecorderTest, ARecordingOverAFileKeepsItsPermissionsOwnerAndLinks) {
  constexpr uid_t kOwner = 4321;
  WriteFile(path, kOldContent);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const bool owns = geteuid() == 0 && chown(path.c_str(), kOwner, kOwner) == 0;
  std::filesystem::create_hard_link(path, folder / "hard.mp4");
  struct stat before = {}, after = {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  ASSERT_EQ(StartOn(path), S_OK);
  ASSERT_TRUE(Eventually([&] {
    Feed(1);
    return ReadFile(path) != ToBytes(AsBytes(kOldContent));
  }));
  Feed(10);
  EXPECT_EQ(recorder->Stop(), S_OK);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  if (owns) {
    EXPECT_EQ(after.st_uid, kOwner);
  }
  EXPECT_TRUE(Plays(path));
  EXPECT_EQ(ReadFile(folder / "hard.mp4"), ReadFile(path));
  EXPECT_THAT(folder.Files(), ElementsAre("clip.mp4", "hard.mp4")) << "no temporary file is left";
}

// With nothing to write, nothing is made, and a file of that name is left as it was.
TEST_F(Mp4RecorderTest, ARecordingWithoutSamplesLeavesTheFolderAsItWas) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "in an empty folder");
    if (earlier) WriteFile(path, kOldContent);
    ASSERT_EQ(StartOn(path), S_OK);
    EXPECT_EQ(recorder->Stop(), S_OK);
    if (earlier) {
      EXPECT_EQ(ReadFile(path), ToBytes(AsBytes(kOldContent)));
      EXPECT_THAT(folder.Files(), ElementsAre("clip.mp4"));
    } else {
      EXPECT_THAT(folder.Files(), IsEmpty());
    }
  }
}

/// A call about the file's name is held as a disk that stops answering would hold it, and then throws.
struct ThrowingPaths final : HeldCalls {
  void Reach(const std::string& path) override {
    if (!Matches([&](const std::string& suffix) { return path.ends_with(suffix); })) return;
    Hold();
    thrown.Set();
    throw std::runtime_error("the disk's call failed");
  }
  platform::Event thrown;
};

// A writer that a stop let go, and that then throws, still ends its run: the next Stop hears of it and the name is
// free for the next recording, with no temporary file left.
TEST_F(Mp4RecorderTest, AWriterThatThrowsStillLetsTheNameGo) {
  ASSERT_EQ(StartOn(path), S_OK);
  const auto faults = std::make_shared<ThrowingPaths>();
  faults->matches = {"clip.mp4"};
  platform::SetDiskFaults(faults);
  // Held as the file begins, and so given its name.
  ASSERT_TRUE(Eventually([&] {
    Feed(1);
    return faults->holding > 0;
  }));
  EXPECT_EQ(recorder->Stop(), S_FALSE) << "the writer was let go";
  faults->released.Set();
  ASSERT_TRUE(faults->thrown.Wait(std::chrono::duration_cast<Milliseconds>(kPatience)));
  platform::SetDiskFaults(nullptr);

  EXPECT_EQ(recorder->Stop(), E_FAIL) << "the writer has ended without its file";
  EXPECT_EQ(StartOn(path), S_OK) << "the name is free";
  EXPECT_EQ(recorder->Stop(), S_OK);
  EXPECT_THAT(folder.Files(), IsEmpty());
}

// libavformat writes the file itself, on the writer's thread, which has the mask of the thread that started it: a
// write into a FIFO whose reader has gone must fail the recording, not raise the signal that ends the host.
TEST_F(Mp4RecorderTest, AWriteIntoAFifoWhoseReaderHasGoneFailsTheRecordingWithoutASignal) {
  // Past the buffer in which libavformat gathers what it writes.
  constexpr uint32_t kFramesAfterTheReaderLeft = 500;
  ASSERT_THAT(BlockedSignals(), Not(Contains(SIGPIPE))) << "a host that takes the signal";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(StartOn(path), S_OK);
  ASSERT_TRUE(Eventually([&] {
    Feed(1);
    char byte = 0;
    return read(reader, &byte, 1) == 1;
  })) << "the file began";
  close(reader);

  Feed(kFramesAfterTheReaderLeft);
  EXPECT_EQ(recorder->Stop(), E_FAIL);
  EXPECT_FALSE(BrokenPipePending());
}

}  // namespace
}  // namespace zvmp::test
