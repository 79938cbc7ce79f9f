// The engine module, through its exports.

#include <random>

#include <gmock/gmock.h>

#include "av_engine/engine_host.h"
#include "broadcast/clip.h"
#include "broadcast/demo/demo.h"

namespace zvmp::test {
namespace {

using namespace std::chrono_literals;
using broadcast::Clip;
using broadcast::PictureMark;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Speeds for `EngineHost`: how many seconds of a clip pass in one second. At 100, a clip of 3 s
// takes about 30 ms.
constexpr int kRealTime = 1;
constexpr int kFast = 100;

// `end` is not included: `Marks(1, 51, 75)` gives the 24 frames from 51 to 74, and equal bounds
// give none.
std::vector<PictureMark> Marks(unsigned clip, unsigned first, unsigned end) {
  std::vector<PictureMark> marks;
  for (unsigned frame = first; frame < end; ++frame) marks.push_back({clip, frame});
  return marks;
}

// The part of a multiplex before the packet that begins the `nth` picture of the PID, from 0, or its `nth` key
// frame.
ByteSpan UpToPicture(ByteSpan multiplex, uint16_t pid, int nth, bool key_frames = false) {
  // Goes by whole packets, so `multiplex` must begin at a packet's first byte and hold no partial
  // packet.
  for (size_t at = 0; at < multiplex.size(); at += broadcast::kPacketSize) {
    const uint8_t* packet = &multiplex[at];
    // The unit start flag, and the 13-bit PID from two bytes: 0x42 0x01 is a start on PID 0x201.
    const bool starts = (packet[1] & 0x40) != 0 && ((packet[1] & 0x1F) << 8 | packet[2]) == pid;
    // The flags byte exists only if the packet has an adaptation field that is not empty. With a
    // length of 0, `packet[5]` would already be payload, hence the check before it.
    const bool random_access = (packet[3] & 0x20) != 0 && packet[4] > 0 && (packet[5] & 0x40) != 0;
    // `nth` is counted down only by packets that match, since it stands last in the condition. For
    // an `nth` of 1, the first match lowers it to 0 and the second returns, so the result holds
    // exactly one whole picture of the PID. With too few matches the whole multiplex comes back.
    if (starts && (!key_frames || random_access) && nth-- == 0) return multiplex.first(at);
  }
  return multiplex;
}

Bytes Noise(size_t size) {
  Bytes bytes(size);
  // A default-seeded generator yields the same bytes on every run, so a failure can be repeated.
  std::ranges::generate(bytes, std::mt19937());
  return bytes;
}

class AvEngine : public testing::Test {
 protected:
  std::filesystem::path File(const Clip& clip = {.length = 3s}, const broadcast::FileOptions& options = {}) {
    // The same path each time, so a second call replaces the first clip. The name has a space, a
    // non-ASCII letter and no extension: it must survive the conversion from UTF-16, and it gives
    // no hint of the format.
    const auto path = folder_ / u"clip é";
    broadcast::WriteClip(clip, path, options);
    return path;
  }

  // Stations 1 (0x101; audio on 0x102 and 0x103) and 2 (0x201, 0x202), or 3, 4 and the radio (0x501).
  Bytes Multiplex(const char* name = "474000.ts") {
    // Writes the other multiplexes of the demo too. A test that reads `490000.ts` from the folder
    // must therefore have called this first.
    broadcast::WriteDemo("dvb-t", folder_.Path(), broadcast::MakeTime(2026, 1, 31, 20));
    return ReadFile(folder_ / name);
  }

  TempFolder folder_;
};

TEST_F(AvEngine, DescribesAFileAtOpenAndPlaysEveryFrameOfIt) {
  EngineHost host(kFast);
  ASSERT_EQ(host.Open(File()), ZVMP_OK);
  EXPECT_EQ(host.State(), EngineState::kStopped);
  EXPECT_THAT(host.Reported().events, ElementsAre(EngineEvent::kReady));
  EXPECT_NEAR(host.Get<EngineMediaInfo>(EngineConfig::kMediaInfo).duration_ms, 3000, 25);
  const auto streams = host.Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].codec, EngineCodec::kH264);
  EXPECT_THAT(streams[0].parameters, ElementsAre(0, 0, 320, 180, 2500));
  EXPECT_EQ(streams[1].codec, EngineCodec::kAac);
  EXPECT_THAT(streams[1].parameters, ElementsAre(48000, 0, 2, 16, 0));

  // The second time after a Stop.
  for (const size_t round : {1, 2}) {
    ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
    ASSERT_TRUE(host.AwaitEnd(round));
    EXPECT_EQ(host.Position(), 3000u);
    ASSERT_EQ(ENTRY(ZV_Player_Stop)(host), ZVMP_OK);
    const Reports reports = host.Reported();
    EXPECT_THAT(reports.pictures, ElementsAreArray(Marks(1, 0, 75)));
    EXPECT_EQ(reports.raw_pictures, 75 * round);
    // 3 s at 48 kHz are 144,000 samples, that is 140 whole AAC frames of 1024.
    EXPECT_EQ(reports.sounds, 140 * round);
    // Still one after the second round: playing again after a Stop does not report the file as
    // ready anew.
    EXPECT_EQ(reports.Count(EngineEvent::kReady), 1u);
    EXPECT_GT(reports.video_samples.at(0).header.config_size, 0u);
    host.Note([](Reports& r) { r.pictures.clear(); });
  }
}

TEST_F(AvEngine, PlaysOtherFormatsNoFasterThanTheirTime) {
  using broadcast::AudioCodec, broadcast::VideoCodec;
  const struct {
    const char* format;
    VideoCodec video;
    AudioCodec audio;
  } cases[] = {{"matroska", VideoCodec::kH264, AudioCodec::kAc3},
               {"vob", VideoCodec::kMpeg2, AudioCodec::kMp2},
               {"mpegts", VideoCodec::kH264, AudioCodec::kAac},
               {"adts", VideoCodec::kNone, AudioCodec::kAac}};
  for (const auto& [format, video, audio] : cases) {
    SCOPED_TRACE(format);
    EngineHost host(10);
    ASSERT_EQ(host.Open(File({.length = 2s, .video = video, .audio = audio}, {.format = format})), ZVMP_OK);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
    ASSERT_TRUE(host.AwaitEnd());
    // At ten times the speed, 2 s should last 200 ms. The bound leaves a tenth of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 180ms);
    const Reports reports = host.Reported();
    EXPECT_THAT(reports.pictures, ElementsAreArray(Marks(1, 0, video == VideoCodec::kNone ? 0 : 50)));
    // Codecs differ in samples per frame. At 48 kHz, 2 s give 93 frames of AAC, 83 of MP2 and 62
    // of AC-3, so the bound lies just under the smallest.
    EXPECT_GT(reports.sounds, 60u);
    // The count is a bool: one missing video for the format without pictures, an empty list for
    // the rest.
    EXPECT_EQ(reports.missing, std::vector(video == VideoCodec::kNone, EngineComponent::kVideo));
  }
}

TEST_F(AvEngine, RefusesWhatIsNoMediaAndOpensNothingThatAFileNames) {
  const auto clip = File();
  const Bytes whole = ReadFile(clip);
  // A playable file for the script and the playlist below to name. Opening either would succeed if
  // the engine followed the name, so the refusal shows that it does not.
  std::filesystem::copy_file(clip, folder_ / "a.mp4");
  const std::string other = (folder_ / "a.mp4").string();
  EngineHost host(kFast);
  for (const std::string& content :
       {std::string(), std::string(AsText(Noise(5000))), std::string(AsText(whole).substr(0, 2000)),
        "ffconcat version 1.0\nfile a.mp4\n" + std::string(),
        "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\nfile:" + other + "\n#EXT-X-ENDLIST\n"}) {
    // One host takes all the contents in turn, so each round also shows that the refusal before it
    // left the engine usable.
    WriteFile(folder_ / "bad.mp4", content);
    EXPECT_EQ(host.Open(folder_ / "bad.mp4"), ZVMP_E_BAD_MEDIA) << content.substr(0, 20);
    EXPECT_EQ(host.State(), EngineState::kClosed);
    EXPECT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_E_FAIL);
    EXPECT_EQ(ENTRY(ZV_Player_Close)(host), ZVMP_OK);
  }
  // The `concat:` protocol of libav would join the files it names. It is refused as a URL, with
  // another code than the one for bad content.
  EXPECT_EQ(host.Open(u"concat:" + ToUtf16(other), EngineDelivery::kStored), ZVMP_E_FAIL);
  EXPECT_EQ(host.Open(clip), ZVMP_OK);
}

TEST_F(AvEngine, SeeksAndStepsToTheExactPicture) {
  EngineHost host(kFast);
  // Set before anything is open, and kept for the file that is opened next: at 40 ms a picture,
  // 1400 ms is frame 35.
  ASSERT_EQ(ENTRY(ZV_Player_SetPosition)(host, 1400), ZVMP_OK);
  ASSERT_EQ(host.Open(File()), ZVMP_OK);
  const struct {
    std::optional<uint32_t> seek;
    // A step without a seek shows the following picture, hence 36 after 35. 200 ms is frame 5 and
    // 2000 ms frame 50; 3000 ms is the very end of the clip, where the last picture, 74, is shown.
    unsigned frame;
  } steps[] = {{{}, 35}, {{}, 36}, {200, 5}, {3000, 74}, {0, 0}, {2000, 50}};
  size_t shown = 0;
  for (const auto& [seek, frame] : steps) {
    if (seek) {
      ASSERT_EQ(ENTRY(ZV_Player_SetPosition)(host, *seek), ZVMP_OK);
    }
    ASSERT_EQ(ENTRY(ZV_Player_ShowNextFrame)(host), ZVMP_OK);
    ASSERT_TRUE(host.AwaitPictures(++shown));
    EXPECT_EQ(host.Reported().pictures.back().frame, frame);
  }
  EXPECT_EQ(host.Position(), 2000u);
  EXPECT_EQ(host.Reported().sounds, 0u);
  // Stepping onto the last picture does not count as reaching the end.
  EXPECT_EQ(host.Reported().Count(EngineEvent::kEndOfPlay), 0u);

  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  ASSERT_TRUE(host.AwaitEnd());
  const auto pictures = host.Reported().pictures;
  // Leaves out the six stepped pictures. Playing goes on after the one shown last, so 50 is not
  // repeated.
  EXPECT_THAT(std::span(pictures).subspan(shown), ElementsAreArray(Marks(1, 51, 75)));
}

TEST_F(AvEngine, PauseHoldsThePositionAndLosesNoPicture) {
  EngineHost host(kRealTime);
  ASSERT_EQ(host.Open(File({.length = 30s, .tones = {}})), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  // Stepping is refused while the clip plays; the same call succeeds after the Pause.
  EXPECT_EQ(ENTRY(ZV_Player_ShowNextFrame)(host), ZVMP_E_FAIL);
  ASSERT_TRUE(host.AwaitPictures(3));
  ASSERT_EQ(ENTRY(ZV_Player_Pause)(host), ZVMP_OK);
  const uint32_t paused_at = host.Position();
  ASSERT_EQ(ENTRY(ZV_Player_ShowNextFrame)(host), ZVMP_OK);
  // Paused at 120 ms, pictures 0 to 3 have been shown, which is 120 / 40 + 1 = 4. The step adds
  // one, so 5 are awaited and the position becomes 160.
  const unsigned shown = paused_at / 40 + 2;
  ASSERT_TRUE(host.AwaitPictures(shown));
  EXPECT_EQ(host.Position(), paused_at + 40);

  // The host runs in real time, where the rest of the 30 s would otherwise have to be sat through.
  host.Set(EngineConfig::kRate, 100'000);
  ASSERT_EQ(ENTRY(ZV_Player_FastForward)(host), ZVMP_OK);
  EXPECT_EQ(host.State(), EngineState::kFastForward);
  ASSERT_TRUE(host.AwaitEnd());
  // One unbroken run from 0 to 749: neither the pause, the step nor the change of speed dropped or
  // repeated a picture.
  EXPECT_THAT(host.Reported().pictures, ElementsAreArray(Marks(1, 0, 750)));
}

TEST_F(AvEngine, ScansOverKeyFramesInBothDirections) {
  EngineHost host(kFast);
  ASSERT_EQ(host.Open(File({.length = 4s})), ZVMP_OK);
  host.Set(EngineConfig::kRate, 2000);
  ASSERT_EQ(ENTRY(ZV_Player_FastScan)(host, 1), ZVMP_OK);
  ASSERT_TRUE(host.AwaitEnd());
  ASSERT_EQ(ENTRY(ZV_Player_FastScan)(host, -1), ZVMP_OK);
  EXPECT_LT(host.Get<int32_t>(EngineConfig::kDirection), 0);
  ASSERT_TRUE(host.AwaitEnd(2));
  const Reports reports = host.Reported();
  std::vector<unsigned> frames;
  for (const PictureMark& mark : reports.pictures) frames.push_back(mark.frame);
  // The clip has 100 frames with a key frame at every 25th. The way back starts from the last of
  // them, so 75 comes twice.
  EXPECT_THAT(frames, ElementsAre(0, 25, 50, 75, 75, 50, 25, 0));
  EXPECT_EQ(reports.sounds, 0u);
  // The speed reported at the end carries the direction as its sign.
  EXPECT_EQ(reports.end.speed, -2000);

  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  ASSERT_TRUE(host.AwaitEnd(3));
  // The scan backwards ended at the start, so Play shows all 100 frames.
  EXPECT_EQ(host.Reported().pictures.size(), frames.size() + 100);
}

TEST_F(AvEngine, PlaysTheServicesPidsAcrossTheSeamOfALoop) {
  EngineHost host(kFast);
  // The engine asks for the PIDs through `service_info`, so the service is set before opening.
  host.SetService(0x201, {0x202});
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  const Bytes loop = Multiplex();
  host.Supply(loop, false);
  // The same bytes again: the time stamps jump back at the seam, while the position and sample
  // times expected below run on.
  host.Supply(loop, true);
  ASSERT_TRUE(host.AwaitEnd());

  const Reports reports = host.Reported();
  auto twice = Marks(2, 0, 200);
  std::ranges::copy(Marks(2, 0, 200), std::back_inserter(twice));
  EXPECT_THAT(reports.pictures, ElementsAreArray(twice));
  // A station's 8 s of sound are 384,000 samples, or 375 AAC frames, and the loop is supplied
  // twice.
  EXPECT_EQ(reports.sounds, 750u);
  // The tap passes on the whole multiplex, other stations' packets included.
  EXPECT_EQ(reports.bytes_tapped, 2 * loop.size());
  EXPECT_NEAR(host.Position(), 16000, 200);
  EXPECT_THAT(reports.events, ElementsAre(EngineEvent::kReady, EngineEvent::kEndOfPlay));
  EXPECT_THAT(host.Streams().at(0).parameters, ElementsAre(0, 0, 320, 180, 2500));

  ASSERT_EQ(reports.video_samples.size(), 400u);
  for (size_t i = 0; i < 400; ++i) {
    const auto& [header, frame, time_ms] = reports.video_samples[i];
    // Measured from the first sample and not from the one before, so small errors cannot add up
    // unseen. Sample 200, the first after the seam, must lie 8000 ms after sample 0.
    ASSERT_NEAR(time_ms, reports.video_samples[0].time_ms + 40.0 * i, 1);
    ASSERT_EQ(header.key_frame, i % 25 == 0);
  }
  const auto& sound = reports.audio_samples.back();
  EXPECT_STREQ(sound.header.codec, "aac");
  EXPECT_EQ(sound.header.sample_rate, 48000u);
  // The first byte of an ADTS sync word: the frame is delivered with its ADTS header.
  EXPECT_EQ(sound.frame.at(0), 0xFF);
  EXPECT_NEAR(sound.time_ms, reports.video_samples.back().time_ms, 200);
}

TEST_F(AvEngine, FollowsAChangeOfServiceAndDropsTheOldOneAtStop) {
  // Must come before the next line, as this call writes both files.
  const Bytes first = Multiplex();
  const Bytes second = ReadFile(folder_ / "490000.ts");
  EngineHost host(kFast);
  host.SetService(0x101, {0x102, 0x103});
  host.Set(EngineConfig::kAudioIndex, 1);
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  host.Supply(first, false);
  // Not all 200: without an end to the data, the decoder may still hold back the last few.
  ASSERT_TRUE(host.AwaitPictures(190));
  // One of video and both of audio; choosing the second by index does not hide the first.
  EXPECT_EQ(host.Streams().size(), 3u);

  host.SetService(0x401, {0x402});
  host.Set(EngineConfig::kStreamsChanged, 1);
  host.Supply(second, false);
  ASSERT_TRUE(host.Await([](const Reports& r) { return std::ranges::count(r.pictures, PictureMark{4, 190}) > 0; }));
  // Waits until nothing is left in the host. Otherwise the rest would be read after the next Play
  // and spoil the counts below, and Stop would not be what dropped the old data.
  ASSERT_TRUE(host.Await([&](const Reports& r) { return r.bytes_read == first.size() + second.size(); }));

  ASSERT_EQ(ENTRY(ZV_Player_Stop)(host), ZVMP_OK);
  EXPECT_EQ(host.Position(), 0u);
  // `bytes_read` is left alone, as the host reads on from there.
  host.Note([](Reports& r) { r.pictures.clear(), r.sounds = 0; });
  // A video PID of 0 stands for a service without pictures, which the engine reports below as a
  // missing component.
  host.SetService(0, {0x501});
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  host.Supply(second, true);
  ASSERT_TRUE(host.AwaitEnd());
  const Reports reports = host.Reported();
  EXPECT_THAT(reports.pictures, ElementsAre());
  EXPECT_EQ(reports.sounds, 375u);
  EXPECT_THAT(reports.missing, ElementsAre(EngineComponent::kVideo));
  // Neither the change of service nor the second Play reports ready again.
  EXPECT_EQ(reports.Count(EngineEvent::kReady), 1u);
}

// A decoder holds pictures back for reordering, and libav knows where a picture ends once the next one begins.
TEST_F(AvEngine, ShowsTheFirstPictureOfABroadcastOnceItsPacketHasCome) {
  const Bytes loop = Multiplex();
  EngineHost host(kRealTime);
  host.SetService(0x201, {0x202});
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  // Ends just before the second picture's first packet, and no end is told. The engine has all of
  // picture 0 but nothing to show that it is complete.
  host.Supply(UpToPicture(loop, 0x201, 1), false);
  ASSERT_TRUE(host.Await([](const Reports& r) { return !r.pictures.empty() && !r.video_samples.empty(); }));
  const Reports reports = host.Reported();
  EXPECT_THAT(reports.pictures, ElementsAre(PictureMark{2, 0}));
  ASSERT_EQ(reports.video_samples.size(), 1u);
  EXPECT_TRUE(reports.video_samples[0].header.key_frame);
}

// The old service's demuxer may read some way into the new one's stream before the change is seen.
TEST_F(AvEngine, PlaysANewServiceFromTheStartOfItsStream) {
  const Bytes first = Multiplex();
  const Bytes second = ReadFile(folder_ / "490000.ts");
  EngineHost host(kFast);
  host.SetService(0x101, {0x102});
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  host.Supply(first, false);
  ASSERT_TRUE(host.AwaitPictures(190));

  // Found by the engine, and then told by the player.
  for (const unsigned station : {3u, 4u}) {
    SCOPED_TRACE(station);
    // Station 3 has its pictures on 0x301 and its sound on 0x302; station 4 has them on 0x401 and
    // 0x402.
    const auto video_pid = static_cast<uint16_t>(0x100 * station + 1);
    host.SetService(video_pid, {video_pid + 1u});
    // Station 3 gets no such notice, so there the engine must notice the new PIDs by itself.
    if (station == 4) host.Set(EngineConfig::kStreamsChanged, 1);
    // Without its second key frame.
    host.Supply(UpToPicture(second, video_pid, 1, true), false);
    ASSERT_TRUE(
        host.Await([&](const Reports& r) { return std::ranges::count(r.pictures, PictureMark{station, 1}); }));
    const auto pictures = host.Reported().pictures;
    // The first picture shown of the station must be its frame 0, so nothing read ahead by the old
    // demuxer was lost. The iterator can be used unchecked because the wait above has found a
    // picture of that station.
    EXPECT_EQ(std::ranges::find(pictures, station, &PictureMark::clip_id)->frame, 0u);
  }
}

// Its first picture is whole only once the decoder has seen a round of refreshes, whose pictures it must keep.
TEST_F(AvEngine, ShowsABroadcastThatRefreshesItsPicturesInsteadOfSendingKeyFrames) {
  const Clip clip = {.id = 5, .length = 4s, .intra_refresh = true};
  broadcast::WriteClip(clip, folder_ / "refreshed.ts", {.format = "mpegts"});
  const Bytes stream = ReadFile(folder_ / "refreshed.ts");
  constexpr uint16_t kVideoPid = 0x100;
  EngineHost host(kFast);
  host.SetService(kVideoPid, {kVideoPid + 1u});
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  // From its second picture on, as a selection meets it.
  host.Supply(ByteSpan(stream).subspan(UpToPicture(stream, kVideoPid, 1).size()), true);
  ASSERT_TRUE(host.AwaitEnd());
  // Asks only that something is shown. The number depends on how long the decoder needs to build
  // its first whole picture.
  EXPECT_THAT(host.Reported().pictures, testing::Not(testing::IsEmpty()));
}

TEST_F(AvEngine, RecoversFromNoiseAndDamageInABroadcast) {
  const Bytes whole = Multiplex();
  Bytes damaged = whole;
  // 397 is two packets of 188 bytes and 21 more, so the flipped byte wanders through the packet
  // and hits headers as well as payload.
  for (size_t at = 0; at < damaged.size(); at += 397) damaged[at] ^= 0x55;
  EngineHost host(1000);
  host.SetService(0x101, {0x102});
  // Not a multiple of 188, so the packets that follow are out of step with the start of the data
  // and the engine has to find their sync again.
  host.Supply(Noise(300'001), false);
  host.Supply(damaged, false);
  host.Supply(whole, true);
  ASSERT_EQ(host.Open(u"ts", EngineDelivery::kLive), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  ASSERT_TRUE(host.AwaitEnd());
  const auto pictures = host.Reported().pictures;
  ASSERT_GE(pictures.size(), 150u);
  // Up to two seconds of the undamaged round may be lost in recovering. From frame 50, which is a
  // key frame, nothing may be missing.
  EXPECT_THAT(std::span(pictures).last(150), ElementsAreArray(Marks(1, 50, 200)));
}

TEST_F(AvEngine, PullsANetworkStreamAndEndsOneThatIsNoMedia) {
  for (const bool media : {true, false}) {
    EngineHost host(kFast);
    ASSERT_EQ(host.Open(u"", EngineDelivery::kNetwork), ZVMP_OK);
    ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
    // With its index in front, the file can be read straight through, as `read_data` offers no way
    // back.
    host.Supply(media ? ReadFile(File({.length = 3s}, {.index_first = true})) : Bytes(9000, 'x'), true);
    ASSERT_TRUE(host.AwaitEnd());
    EXPECT_THAT(host.Reported().pictures, ElementsAreArray(Marks(1, 0, media ? 75 : 0)));
    // `media` counts as 1 or 0: data that is no media still reaches an end of play, but is not
    // reported as ready.
    EXPECT_EQ(host.Reported().Count(EngineEvent::kReady), media);
  }
}

// As a receiver would select it: the first service whose pictures or sound are there, and only its streams.
TEST_F(AvEngine, PlaysAMultiplexAsItsFirstServiceThatCarriesPicturesOrSound) {
  const Bytes whole = Multiplex();
  Bytes multiplex;  // Station 1 is announced, but its streams are missing.
  for (size_t at = 0; at < whole.size(); at += broadcast::kPacketSize) {
    const unsigned pid = (whole[at + 1] & 0x1F) << 8 | whole[at + 2];
    // Drops the streams of station 1 alone. The tables lie on other PIDs and still name them.
    if (pid < 0x101 || pid > 0x103) Append(multiplex, ByteSpan(whole).subspan(at, broadcast::kPacketSize));
  }
  // No service is set on this host, so the choice is left to the engine.
  EngineHost host(kFast);
  ASSERT_EQ(host.Open(u"", EngineDelivery::kNetwork), ZVMP_OK);
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  host.Supply(multiplex, true);
  ASSERT_TRUE(host.AwaitEnd());
  const Reports reports = host.Reported();
  EXPECT_THAT(reports.pictures, ElementsAreArray(Marks(2, 0, 200)));
  EXPECT_EQ(reports.sounds, 375u);
  const auto streams = host.Streams();
  // The pictures and sound of station 2; streams of the other stations in the multiplex are not
  // listed.
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_THAT(streams[0].parameters, ElementsAre(0, 0, 320, 180, 2500));
  EXPECT_EQ(streams[1].kind, EngineStreamKind::kAudio);
}

TEST_F(AvEngine, MovesAPushedSourceToTheIndexAndToASeek) {
  const Bytes file =
      ReadFile(File({.length = 12s, .video = broadcast::VideoCodec::kMpeg2, .width = 640, .height = 360}));
  ASSERT_GT(file.size(), 400'000u) << "a nearer index would be waited for";
  EngineHost host(kFast);
  ASSERT_EQ(host.Open(u"stream:mp4", EngineDelivery::kNetwork), ZVMP_OK);
  host.Set(EngineConfig::kStreamLength, static_cast<uint32_t>(file.size()));

  size_t offset = 0;
  const auto move_to = [&](size_t place) {
    // Starts at 1 so that the check proves the engine wrote the 0.
    uint32_t taken = 1;
    // Once a move is wanted, data is refused until the flush below. Bytes still on their way from
    // the old place thus cannot be taken for those of the new one.
    ENTRY(ZV_Player_PushData)(host, file.data(), 100, &taken);
    EXPECT_EQ(taken, 0u) << "data from the old place";
    offset = place;
    ENTRY(ZV_Player_PushData)(host, nullptr, kPushFlush, &taken);
  };
  const auto serve_until = [&](const std::function<bool(const Reports&)>& done) {
    return Eventually([&] {
      std::optional<uint32_t> wanted;
      bool finished = false;
      // Taken out under the lock, so that a request is served once and one that comes later is not
      // lost.
      host.Note([&](Reports& r) { wanted = std::exchange(r.wanted_offset, std::nullopt), finished = done(r); });
      if (wanted) move_to(*wanted);
      uint32_t taken = 0;
      const auto size = static_cast<int32_t>(std::min<size_t>(file.size() - offset, 4000));
      ENTRY(ZV_Player_PushData)(host, file.data() + offset, size > 0 ? size : kPushEndOfStream, &taken);
      // The engine may take less than it was offered; the next round goes on from what it took.
      offset += taken;
      return finished;
    });
  };
  ASSERT_EQ(ENTRY(ZV_Player_ShowNextFrame)(host), ZVMP_OK);
  ASSERT_TRUE(serve_until([](const Reports& r) { return !r.pictures.empty(); }));
  // At least one move to the index, which lies behind the pictures, and one back to them.
  EXPECT_GE(host.Reported().Count(EngineEvent::kSeekSource), 2u);

  EngineSeekRecord record = {.target_ms = 10'000};
  ASSERT_EQ(ENTRY(ZV_Player_SetPositionEx)(host, &record), ZVMP_OK);
  // `SetPositionEx` has filled in the offset from which the data for 10 s must be pushed. The move
  // also checks that old data is refused after a seek.
  move_to(static_cast<size_t>(record.byte_offset));
  ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
  ASSERT_TRUE(serve_until([](const Reports& r) { return r.Count(EngineEvent::kEndOfPlay) > 0; }));
  // 10,000 ms at 40 ms a picture is frame 250, and 12 s end with 299. Picture 0 comes first, from
  // the step before the seek.
  auto expected = Marks(1, 250, 300);
  expected.insert(expected.begin(), {1, 0});
  EXPECT_THAT(host.Reported().pictures, ElementsAreArray(expected));
}

TEST_F(AvEngine, DrainsWhatItCannotDecodeAndClosesWhileASourceIsSilent) {
  for (const std::u16string url : {u"rtp", u"cmb", u"ts", u"mp4", u"stream:dab"}) {
    EngineHost host(kRealTime);
    if (url == u"cmb") host.UseCmmbReads();
    ASSERT_EQ(host.Open(url, EngineDelivery::kLive), ZVMP_OK);
    ASSERT_EQ(ENTRY(ZV_Player_Play)(host), ZVMP_OK);
    // No end is told, so reads answer 0 from here on. Close must return without waiting for more
    // data.
    host.Supply(Bytes(1000), false);
    // The tap counts the bytes even where nothing can be decoded, which shows that the source is
    // drained.
    ASSERT_TRUE(host.Await([](const Reports& r) { return r.bytes_tapped == 1000; }));
    EXPECT_EQ(ENTRY(ZV_Player_Close)(host), ZVMP_OK);
    EXPECT_EQ(host.Reported().Count(EngineEvent::kEndOfPlay), 0u) << ToUtf8(url);
  }
}

TEST_F(AvEngine, KeepsItsConfigurationWhileClosed) {
  EngineHost host(kRealTime);
  host.Set(EngineConfig::kVolume, 35);
  host.Set(EngineConfig::kPictureAdjust, EnginePictureAdjust{1, -7});
  // Adjustments are kept apart by `bit`: this one does not overwrite the -7 that is read back
  // below.
  host.Set(EngineConfig::kPictureAdjust, EnginePictureAdjust{2, 9});
  // The pointer itself is the value here, not the address of one, so `Set` cannot be used for it.
  EXPECT_EQ(ENTRY(ZV_Player_SetConfig)(host, EngineConfig::kDisplayTarget0, reinterpret_cast<void*>(5), 4),
            ZVMP_OK);
  ENTRY(ZV_Player_Close)(host);
  EXPECT_EQ(host.Get<int>(EngineConfig::kVolume), 35);
  EXPECT_EQ(host.Get(EngineConfig::kPictureAdjust, EnginePictureAdjust{.bit = 1}).value, -7);
  EXPECT_EQ(host.Get<uintptr_t>(EngineConfig::kDisplayTarget0), 5u);
  // The 3 that goes in must come back as 0, which shows that the engine answers this query even
  // while closed.
  EXPECT_EQ(host.Get(EngineConfig::kCaptionList, EngineCaptionList{.count = 3}).count, 0u);
  EXPECT_EQ(host.Streams().size(), 0u);
}

TEST_F(AvEngine, ReadsTags) {
  const auto file = File({.length = 1s}, {.tags = {{"title", "Café"}, {"track", "7"}}});
  uint32_t status = 0;
  const MetadataHandle metadata = ENTRY(ZV_MetaData_Create)(file.u16string().c_str(), &status);
  const auto text = [&](MetadataType type) {
    const EngineMetadataItem* item = ENTRY(ZV_MetaData_GetDataByType)(metadata, type);
    // Copied by its length, without relying on a terminating zero, and before the release of the
    // metadata that it was read from.
    return item != nullptr ? std::string(static_cast<const char*>(item->data), item->length) : "none";
  };
  EXPECT_EQ(text(MetadataType::kTitle), "Café");
  EXPECT_EQ(text(MetadataType::kTrack), "7");
  EXPECT_EQ(text(MetadataType::kAlbum), "none");
  EXPECT_EQ(text(MetadataType::kPicture), "none");
  ENTRY(ZV_MetaData_Release)(metadata);
  EXPECT_EQ(ENTRY(ZV_MetaData_Create)(u"/nowhere.mp3", &status), nullptr);
}

TEST_F(AvEngine, TheDemoKeepsItsContinuityCountersWhenLooped) {
  const Bytes loop = Multiplex("490000.ts");
  std::map<unsigned, unsigned> counters;
  // Two rounds over the same bytes, so the step from the last packet back to the first is checked
  // like all others.
  for (size_t at = 0; at < 2 * loop.size(); at += broadcast::kPacketSize) {
    const uint8_t* packet = &loop[at % loop.size()];
    const unsigned counter = packet[3] & 0x0F;
    const bool has_payload = (packet[3] & 0x10) != 0;
    const auto [last, first] = counters.try_emplace((packet[1] & 0x1F) << 8 | packet[2], counter);
    // The counter moves on only with packets that have a payload, and wraps at 16: after 15 comes
    // 0, or 15 again without a payload. The first packet of a PID has nothing to be compared with.
    ASSERT_TRUE(first || counter == (last->second + has_payload) % 16) << "PID " << last->first << " at " << at;
    last->second = counter;
  }
}

}  // namespace
}  // namespace zvmp::test
