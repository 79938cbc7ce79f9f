// zvtv records, takes snapshots and pauses with the real engine, and libav reads what it wrote.

#include <map>

#include <gmock/gmock.h>

#include "system/zvtv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvmp::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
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
    avcodec_send_packet(decoder, packet);
    while (avcodec_receive_frame(decoder, frame) == 0) ++frames[avcodec_get_name(codec->id)];
  }
  for (auto& [index, decoder] : decoders) avcodec_free_context(&decoder);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&file);
  return frames;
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
  EXPECT_THAT(play.out, ContainsRegex("played [1-9][0-9]* video frames [1-9] s behind"));
  EXPECT_THAT(play.litter, IsEmpty());
}

}  // namespace
}  // namespace zvmp::test
