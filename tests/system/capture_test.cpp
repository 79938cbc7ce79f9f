// zvtv records, takes snapshots and pauses with the real engine, and libav reads what it wrote.

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>

#include <gmock/gmock.h>

#include "broadcast/clip.h"
#include "platform/module.h"
#include "support/event_log.h"
#include "system/zvtv.h"
#include "zvmp/modules/engine_sample.h"
#include "zvmp/modules/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvmp::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::Ge;
using testing::Gt;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Pair;

/// The frames of a file that decode, by codec.
std::map<std::string, int> Decode(const std::filesystem::path& path) {
  av_log_set_level(AV_LOG_QUIET);
  std::map<std::string, int> frames;
  AVFormatContext* file = nullptr;
  if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(file, nullptr);
  std::map<int, AVCodecContext*> decoders;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto decode = [&](AVCodecContext* decoder, const AVPacket* next) {
    avcodec_send_packet(decoder, next);
    while (avcodec_receive_frame(decoder, frame) == 0) ++frames[avcodec_get_name(decoder->codec_id)];
  };
  for (; av_read_frame(file, packet) >= 0; av_packet_unref(packet)) {
    const AVCodecParameters* stream = file->streams[packet->stream_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(stream->codec_id);
    if (codec == nullptr) continue;
    AVCodecContext*& decoder = decoders[packet->stream_index];
    if (decoder == nullptr) {
      decoder = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(decoder, stream);
      avcodec_open2(decoder, codec, nullptr);
    }
    decode(decoder, packet);
  }
  for (auto& [index, decoder] : decoders) {
    decode(decoder, nullptr);
    avcodec_free_context(&decoder);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&file);
  return frames;
}

struct EngineSample {
  std::chrono::milliseconds time;
  bool is_video = false;
  bool key = false;
  Bytes bytes;  // With the header.
};

/// The samples of a clip, as the engine gives them, less the pictures before `first_picture`, in decoding order.
std::vector<EngineSample> SamplesOf(const broadcast::Clip& clip, const char* video, const char* audio,
                                    size_t first_picture) {
  using std::chrono::duration_cast;
  using Ms = std::chrono::milliseconds;
  const std::vector<broadcast::CodedStream> streams = broadcast::Encode(clip);
  std::vector<EngineSample> samples;
  for (const bool is_video : {true, false}) {
    for (const auto& unit : std::span(streams[is_video ? 0 : 1].units).subspan(is_video ? first_picture : 0)) {
      EngineSampleHeader header = {
          .key_frame = unit.key,
          .presentation_delay_ms = static_cast<uint32_t>(duration_cast<Ms>(unit.pts - unit.dts).count()),
          .width = 320,
          .height = 180,
          .sample_rate = broadcast::kSampleRate,
          .channels = 2};
      CopyText(is_video ? video : audio, header.codec);
      Bytes sample = ToBytes({reinterpret_cast<const uint8_t*>(&header), sizeof header});
      Append(sample, unit.data);
      samples.push_back({duration_cast<Ms>(unit.dts) + Ms(5000), is_video, unit.key, std::move(sample)});
    }
  }
  std::ranges::stable_sort(samples, {}, &EngineSample::time);
  return samples;
}

HRESULT WriteSample(IMp4Recorder& recorder, const EngineSample& sample) {
  return recorder.WriteSample(sample.is_video, static_cast<uint32_t>(sample.bytes.size()), sample.bytes.data(),
                              static_cast<uint32_t>(sample.time.count()), 0);
}

void WriteSamples(IMp4Recorder& recorder, const broadcast::Clip& clip, const char* video, const char* audio,
                  size_t first_picture) {
  for (const EngineSample& sample : SamplesOf(clip, video, audio, first_picture)) {
    EXPECT_EQ(WriteSample(recorder, sample), S_OK);
  }
}

/// The times and key flags of a file's pictures, in decoding order. The times are those that each fragment states,
/// which keep a gap where pictures are missing; summed from the durations of the pictures, as libavformat reads
/// them by default, they would close it up.
std::vector<std::pair<int64_t, bool>> PicturesOf(const std::filesystem::path& path) {
  std::vector<std::pair<int64_t, bool>> pictures;
  AVFormatContext* file = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "use_tfdt", "1", 0);
  const int opened = avformat_open_input(&file, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return pictures;
  AVPacket* packet = av_packet_alloc();
  for (; av_read_frame(file, packet) >= 0; av_packet_unref(packet)) {
    const AVStream& stream = *file->streams[packet->stream_index];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    pictures.emplace_back(av_rescale_q(packet->dts, stream.time_base, {1, 1000}),
                          (packet->flags & AV_PKT_FLAG_KEY) != 0);
  }
  av_packet_free(&packet);
  avformat_close_input(&file);
  return pictures;
}

/// How a file's pictures decode: how many the file holds, how many come out, how many of those the decoder flags
/// as made up for references that it lacked, or as damaged, and how many errors it reported.
struct PictureDecoding {
  int pictures = 0;
  int decoded = 0;
  int flawed = 0;
  int errors = 0;
};

std::atomic<int> decoder_errors = 0;

/// Counts what libav reports as errors rather than show it; nothing else in the test uses libav meanwhile.
class CountedErrors {
 public:
  CountedErrors() {
    decoder_errors = 0;
    av_log_set_callback([](void*, int level, const char*, va_list) {
      if (level <= AV_LOG_ERROR) ++decoder_errors;
    });
  }
  CountedErrors(const CountedErrors&) = delete;
  CountedErrors& operator=(const CountedErrors&) = delete;
  ~CountedErrors() { av_log_set_callback(av_log_default_callback); }
  int Count() const { return decoder_errors; }
};

PictureDecoding DecodePictures(const std::filesystem::path& path) {
  const CountedErrors errors;
  PictureDecoding decoding;
  AVFormatContext* file = nullptr;
  if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) return decoding;
  avformat_find_stream_info(file, nullptr);
  const int video = av_find_best_stream(file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = video >= 0 ? avcodec_find_decoder(file->streams[video]->codecpar->codec_id) : nullptr;
  AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder != nullptr) {
    avcodec_parameters_to_context(decoder, file->streams[video]->codecpar);
    // Every picture comes out, also one that the decoder made up, so that the flags tell them apart.
    decoder->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    decoder->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto decode = [&](const AVPacket* next) {
      if (avcodec_send_packet(decoder, next) < 0) ++decoding.flawed;
      while (avcodec_receive_frame(decoder, frame) == 0) {
        ++decoding.decoded;
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) ++decoding.flawed;
      }
    };
    for (; av_read_frame(file, packet) >= 0; av_packet_unref(packet)) {
      if (packet->stream_index != video) continue;
      ++decoding.pictures;
      decode(packet);
    }
    decode(nullptr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&file);
  decoding.errors = errors.Count();
  return decoding;
}

/// Our module's recorder; the module stays loaded.
ComPtr<IMp4Recorder> MakeMp4Recorder() {
  const auto module = platform::Module::Load(BinFolder().u16string() + u"/" + kMp4RecorderModule);
  auto* create = module ? module.Find<decltype(CoCreate3gpMp4Recorder)>("CoCreate3gpMp4Recorder") : nullptr;
  ComPtr<IMp4Recorder> recorder;
  if (create != nullptr) create(CLSID_Mp4Recorder, recorder.Put());
  return recorder;
}

/// Starts the recorder on a FIFO that nobody reads yet, so that its writer waits in open() for a reader.
void StartIntoAFifo(IMp4Recorder& recorder, const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  recorder.SetFileName(path.c_str(), static_cast<uint32_t>(path.size() + 1));
  ASSERT_EQ(recorder.Start(), S_OK);
}

TEST(Mp4Recorder, MakesFileAfterFileFromTheFirstKeyFrameOnAndAcrossARestartOfTime) {
  const TempFolder out;
  const ComPtr<IMp4Recorder> recorder = MakeMp4Recorder();
  ASSERT_TRUE(recorder);
  const auto start = [&](const std::string& name) {
    const std::string path = out / name;
    recorder->SetFileName(path.c_str(), static_cast<uint32_t>(path.size() + 1));
    return recorder->Start();
  };
  const auto brand = [&](const char* name) { return std::string(AsText(ReadFile(out / name))).substr(8, 3); };

  broadcast::Clip clip = {.length = std::chrono::seconds(2)};
  ASSERT_EQ(start("a.3gp"), S_OK);
  WriteSamples(*recorder, clip, "h264", "aac", 5);
  WriteSamples(*recorder, clip, "h264", "aac", 0);
  EXPECT_EQ(recorder->Stop(), S_OK);
  EXPECT_EQ(brand("a.3gp"), "3gp");
  EXPECT_THAT(Decode(out / "a.3gp"), ElementsAre(Pair("aac", Gt(130)), Pair("h264", 75)));

  clip.video = broadcast::VideoCodec::kMpeg2;
  clip.audio = broadcast::AudioCodec::kAc3;
  ASSERT_EQ(start("b.3gp"), S_OK);
  WriteSamples(*recorder, clip, "mpeg2video", "ac3", 0);
  EXPECT_EQ(recorder->Stop(), S_OK);
  EXPECT_EQ(brand("b.3gp"), "iso");
  EXPECT_THAT(Decode(out / "b.3gp"), ElementsAre(Pair("ac3", Gt(55)), Pair("mpeg2video", 50)));

  EXPECT_EQ(start("missing/c.mp4"), E_FAIL);
  ASSERT_EQ(start("empty.mp4"), S_OK);
  const Bytes foreign(100, 1);
  EXPECT_EQ(recorder->WriteSample(1, 100, foreign.data(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(recorder->Stop(), S_OK);
  EXPECT_THAT(out.Files(), ElementsAre("a.3gp", "b.3gp"));
}

TEST(Mp4Recorder, LeavesAFileThatPlaysUpToItsLastSecondsWhenItIsCutShort) {
  const TempFolder out;
  const ComPtr<IMp4Recorder> recorder = MakeMp4Recorder();
  ASSERT_TRUE(recorder);
  // Six seconds of 25 pictures, a key frame each second.
  const broadcast::Clip clip = {.length = std::chrono::seconds(6)};
  for (const std::string name : {"cut.mp4", "cut.3gp"}) {
    SCOPED_TRACE(name);
    const std::string path = out / name;
    recorder->SetFileName(path.c_str(), static_cast<uint32_t>(path.size() + 1));
    ASSERT_EQ(recorder->Start(), S_OK);
    WriteSamples(*recorder, clip, "h264", "aac", 0);
    // What a kill leaves once the writer has caught up: all that the recorder has handed to the system. The file
    // has its name only once it begins with its index.
    const auto killed = [&] {
      const std::filesystem::path copy = out / ("killed-" + name);
      std::error_code absent;
      std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, absent);
      return !absent && testing::Value(Decode(copy), ElementsAre(Pair("aac", Gt(180)), Pair("h264", Ge(100))));
    };
    EXPECT_TRUE(Eventually(killed));
    EXPECT_EQ(recorder->Stop(), S_OK);
    EXPECT_THAT(Decode(path), ElementsAre(Pair("aac", Gt(270)), Pair("h264", 150)));
  }
}

TEST(Mp4Recorder, AStopGivesUpOnAFileStuckInAFifoThatNobodyReads) {
  const TempFolder out;
  const ComPtr<IMp4Recorder> recorder = MakeMp4Recorder();
  ASSERT_TRUE(recorder);
  const std::string path = out / "stuck.mp4";
  ASSERT_NO_FATAL_FAILURE(StartIntoAFifo(*recorder, path));

  // Opening the FIFO waits for a reader, which comes only after the stop. The engine's thread is held up by
  // neither.
  auto stopped = std::async(std::launch::async, [&] {
    WriteSamples(*recorder, {.length = std::chrono::seconds(2)}, "h264", "aac", 0);
    return recorder->Stop();
  });
  const bool returned = stopped.wait_for(kPatience) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the samples or the stop wait for the FIFO";
  auto drained = std::async(std::launch::async, [&] {
    std::ifstream pipe(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(pipe), {});
  });
  EXPECT_EQ(stopped.get(), returned ? S_FALSE : S_OK);
  // The writer finishes the file by itself.
  const Bytes written = drained.get();
  std::filesystem::remove(path);
  WriteFile(out / "finished.mp4", written);
  EXPECT_THAT(Decode(out / "finished.mp4"), ElementsAre(Pair("aac", Gt(90)), Pair("h264", 50)));
}

TEST(Mp4Recorder, AWriterThatFallsBehindDropsPicturesUpToTheNextKeyFrame) {
  using namespace std::chrono_literals;
  const TempFolder out;
  const ComPtr<IMp4Recorder> recorder = MakeMp4Recorder();
  ASSERT_TRUE(recorder);
  const std::string path = out / "behind.mp4";
  ASSERT_NO_FATAL_FAILURE(StartIntoAFifo(*recorder, path));

  // The clip again and again, as one stream.
  constexpr auto kClipLength = 2s;
  const std::vector<EngineSample> clip = SamplesOf({.length = kClipLength}, "h264", "aac", 0);
  const auto sample = [&](size_t n) {
    EngineSample nth = clip[n % clip.size()];
    nth.time += kClipLength * static_cast<int64_t>(n / clip.size());
    return nth;
  };
  // The writer waits for the FIFO's reader while the queue fills, up to its 16 MiB. What comes after is dropped,
  // a key frame too, up to a picture that is not one.
  constexpr size_t kMostSamples = 1'000'000;
  size_t n = 0;
  while (n < kMostSamples && WriteSample(*recorder, sample(n)) == S_OK) ++n;
  ASSERT_LT(n, kMostSamples) << "the queue has no bound";
  const size_t first_dropped = n;
  for (bool passed_key = false; !passed_key || !sample(n).is_video || sample(n).key; ++n) {
    passed_key |= sample(n).is_video && sample(n).key;
    const HRESULT written = WriteSample(*recorder, sample(n));
    if (sample(n).is_video) {
      EXPECT_EQ(written, E_FAIL);
    }
  }

  // With a reader the writer catches up. A dropped sound frame, sent again, is taken as soon as there is room;
  // pictures only from a key frame on.
  std::atomic<size_t> read = 0;
  auto drained = std::async(std::launch::async, [&] {
    std::ifstream pipe(path, std::ios::binary);
    Bytes bytes;
    for (char chunk[4096]; pipe.read(chunk, sizeof chunk) || pipe.gcount() > 0; read = bytes.size())
      bytes.insert(bytes.end(), chunk, chunk + pipe.gcount());
    return bytes;
  });
  size_t sound = n - 1;
  while (sample(sound).is_video) --sound;
  EXPECT_TRUE(Eventually([&] { return WriteSample(*recorder, sample(sound)) == S_OK; }));
  // Room for the clips that follow, far more than they take, lest a slow writer drop some of them too.
  constexpr size_t kRoomForTheRest = 1 << 20;
  EXPECT_TRUE(Eventually([&] { return read >= kRoomForTheRest; }));
  for (const size_t end = n + 2 * clip.size(); n < end; ++n) WriteSample(*recorder, sample(n));
  EXPECT_EQ(recorder->Stop(), S_OK);
  const Bytes written = drained.get();
  std::filesystem::remove(path);
  WriteFile(out / "written.mp4", written);

  // Every picture decodes, those after the gap too, none of them from a picture that is not there.
  const PictureDecoding decoding = DecodePictures(out / "written.mp4");
  EXPECT_GT(decoding.pictures, 0);
  EXPECT_EQ(decoding.decoded, decoding.pictures);
  EXPECT_EQ(decoding.flawed, 0);
  EXPECT_EQ(decoding.errors, 0);

  // One gap, from the first dropped picture, and a key frame after it. Pictures are 40 ms apart.
  constexpr int64_t kLongestStepMs = 100;
  const auto pictures = PicturesOf(out / "written.mp4");
  ASSERT_FALSE(pictures.empty());
  std::vector<std::pair<int64_t, bool>> after_gaps;
  for (size_t i = 1; i < pictures.size(); ++i) {
    if (pictures[i].first - pictures[i - 1].first > kLongestStepMs) after_gaps.push_back(pictures[i]);
  }
  const int64_t gap_start = (sample(first_dropped).time - sample(0).time).count();
  ASSERT_EQ(after_gaps.size(), 1u) << "pictures from " << gap_start << " ms on are dropped";
  EXPECT_TRUE(after_gaps[0].second) << "the picture at " << after_gaps[0].first << " ms";
}

TEST(Capture, ASnapshotAndARecordingOpenInAnotherProgram) {
  const TempFolder out;
  const Outcome play = RunZvtv({"play", "dvb-t", "--snapshot", "--record", "--seconds", "2", "--out", out.Path()});
  EXPECT_EQ(play.status, 0) << play.err;
  std::map<std::string, std::filesystem::path> files;
  for (const std::filesystem::path name : out.Files()) {
    EXPECT_THAT(name.string(), MatchesRegex("Zelvan_One_[0-9_]+\\.(bmp|ts)"));
    EXPECT_THAT(play.out, HasSubstr((out / name).string()));
    files[name.extension()] = out / name;
  }
  EXPECT_THAT(Decode(files[".bmp"]), ElementsAre(Pair("bmp", 1)));
  EXPECT_THAT(Decode(files[".ts"]), ElementsAre(Pair("aac", Gt(0)), Pair("h264", Gt(0))));
}

// Found before the scan, so that no user waits for the scan and the service to hear it.
TEST(Capture, AFolderThatTakesNoFileIsNamedBeforeTheScan) {
  const TempFolder out;
  chmod(out.Path().c_str(), 0555);
  for (const char* option : {"--record", "--mp4", "--snapshot"}) {
    const Outcome play = RunZvtvUnprivileged({"play", "dvb-t", option, "--seconds", "1", "--out", out.Path()});
    EXPECT_EQ(play.status, 1) << option;
    EXPECT_EQ(play.out, "") << option;
    EXPECT_EQ(play.err, "zvtv: cannot write into " + out.Path().string() + ": Permission denied\n") << option;
  }
  chmod(out.Path().c_str(), 0755);
  // Root may write into them, yet no file can be made there.
  for (const std::string folder : {"/proc", "/sys"}) {
    const Outcome play = RunZvtv({"play", "dvb-t", "--record", "--seconds", "1", "--out", folder});
    EXPECT_EQ(play.status, 1) << folder;
    EXPECT_EQ(play.out, "") << folder;
    EXPECT_THAT(play.err, MatchesRegex("zvtv: cannot (write into|make a file in) " + folder + ": [^\n]+\n"));
  }
}

TEST(Capture, ASnapshotOfAFileOfOnePictureTakesThatPicture) {
  const TempFolder out;
  const Outcome open = RunZvtv({"open", CapturePath("ps-mpeg1.mpg"), "--snapshot", "--out", out.Path()});
  EXPECT_EQ(open.status, 0) << open.err;
  ASSERT_THAT(out.Files(), ElementsAre(MatchesRegex("ps-mpeg1_mpg_[0-9_]+\\.bmp")));
  EXPECT_THAT(Decode(out / out.Files()[0]), ElementsAre(Pair("bmp", 1)));
}

TEST(Capture, AnMp4RecordingPlays) {
  const TempFolder out;
  const Outcome play = RunZvtv({"play", "dvb-t", "--mp4", "--seconds", "2", "--out", out.Path()});
  EXPECT_EQ(play.status, 0) << play.err;
  ASSERT_THAT(out.Files(), ElementsAre(MatchesRegex("Zelvan_One_.*_000.mp4")));
  EXPECT_THAT(Decode(out / out.Files()[0]), ElementsAre(Pair("aac", Gt(0)), Pair("h264", Gt(0))));
}

TEST(Capture, AnEncryptedRecordingDoesNotPlayAndAPausedServicePlaysOn) {
  const TempFolder out;
  const Outcome play =
      RunZvtv({"play", "dvb-t", "--encrypt", "--pause", "2", "--seconds", "1", "--out", out.Path()});
  EXPECT_EQ(play.status, 0) << play.err;
  ASSERT_THAT(out.Files(), ElementsAre(MatchesRegex(".*_000.key"), MatchesRegex(".*_000.ts")));
  EXPECT_EQ(Decode(out / out.Files()[1])["h264"], 0);
  EXPECT_THAT(play.out, ContainsRegex("played [1-9][0-9]* video frames [1-9][0-9]* s behind"));
  EXPECT_THAT(play.litter, IsEmpty());
}

/// Runs zvtv with held_disk.so, which holds `calls` about the paths under a folder named `kHeldFolder` for as long
/// as `control` exists, and removes it once zvtv has ended, or has not within the patience.
Outcome RunZvtvOnAHeldDisk(const std::vector<std::string>& arguments, const std::string& calls,
                           const std::filesystem::path& control) {
  const char* sanitizer_options = getenv("ASAN_OPTIONS");
  const std::vector<std::string> launcher = {
      "env", "LD_PRELOAD=" + (BinFolder() / "held_disk.so").string(), "ZVMP_HELD_PATH=/zvmp-held-disk/",
      "ZVMP_HELD_CALLS=" + calls, "ZVMP_HELD_WHILE=" + control.string(),
      // The preloaded library comes before the sanitizer's in an asan build.
      std::string("ASAN_OPTIONS=") + (sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"};
  WriteFile(control, "");
  Zvtv zvtv(arguments, 4, launcher);
  auto finished = std::async(std::launch::async, [&] { return zvtv.Finish(); });
  EXPECT_EQ(finished.wait_for(kPatience), std::future_status::ready) << "zvtv waits for the disk";
  std::filesystem::remove(control);
  return finished.get();
}

TEST(Capture, OnADiskThatStoppedAnsweringZvtvEndsAndSaysWhatIsStillBeingWritten) {
  const TempFolder folder;
  const std::string out = folder / "zvmp-held-disk/out";
  const struct {
    const char* calls;
    const char* option;
    std::string says;
  } cases[] = {
      {"all", "--record", "zvtv: the disk of " + out + " does not answer"},
      {"writes", "--record", "zvtv: the recording is still being written"},
      {"writes", "--snapshot", "zvtv: the snapshot is still being written"},
  };
  for (const auto& [calls, option, says] : cases) {
    SCOPED_TRACE(std::string(calls) + " " + option);
    const Outcome play =
        RunZvtvOnAHeldDisk({"play", "dvb-t", option, "--seconds", "2", "--out", out}, calls, folder / "held");
    EXPECT_EQ(play.status, 1);
    EXPECT_THAT(play.err, HasSubstr(says));
  }
}

}  // namespace
}  // namespace zvmp::test
