#include "mp4_file.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvmp::mp4 {
namespace {

constexpr AVRational kMilliseconds = {1, 1000};
// A longer step back means that the engine's time has started again.
constexpr int64_t kLongestStepBackMs = 1000;

// In fragments, each with its own index, after the file's own index, which goes out with the first of them once the
// first samples have described the tracks. A file that is cut short, as when the host is killed, plays up to its
// last whole fragment. A fragment begins at each key frame, and at the latest after this long. 3GP has had
// fragments since its release 6 (3GPP TS 26.244), and takes the same options.
constexpr char kFragmentFlags[] = "empty_moov+delay_moov+default_base_moof+frag_keyframe";
constexpr char kLongestFragmentUs[] = "2000000";
// What libavformat gathers before it hands bytes to the output, as for a file that it opens itself.
constexpr int kOutputBufferBytes = 32 << 10;

struct FreePacket {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

const AVOutputFormat* ChooseFormat(const std::string& path, const Sample* video, const Sample* audio) {
  const AVOutputFormat* mobile = av_guess_format("3gp", nullptr, nullptr);
  const auto fits = [&](const Sample* sample) {
    return sample == nullptr || avformat_query_codec(mobile, sample->codec, FF_COMPLIANCE_NORMAL) == 1;
  };
  return av_match_ext(path.c_str(), "3gp") && fits(video) && fits(audio) ? mobile
                                                                         : av_guess_format("mp4", nullptr, nullptr);
}

}  // namespace

// What is still held is dropped: the file is closed by its owner.
void Mp4File::CloseOutput::operator()(AVFormatContext* context) const {
  if (context->pb != nullptr) av_freep(&context->pb->buffer);
  avio_context_free(&context->pb);
  avformat_free_context(context);
}

int Mp4File::WriteOut(void* opaque, uint8_t* bytes, int size) {
  auto& file = *static_cast<Mp4File*>(opaque);
  if (!file.output_->Write(static_cast<uint64_t>(file.position_), {bytes, static_cast<size_t>(size)}))
    return AVERROR(EIO);
  file.position_ += size;
  file.end_ = std::max(file.end_, file.position_);
  return size;
}

int64_t Mp4File::SeekOut(void* opaque, int64_t offset, int whence) {
  auto& file = *static_cast<Mp4File*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0) return file.end_;
  int64_t from = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: from = file.position_; break;
    case SEEK_END: from = file.end_; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < -from || offset > std::numeric_limits<int64_t>::max() - from) return AVERROR(EINVAL);
  return file.position_ = from + offset;
}

std::unique_ptr<Mp4File> Mp4File::Create(const std::string& name, Mp4Output& output, const Sample* video,
                                         const Sample* audio) {
  AVFormatContext* context = nullptr;
  auto file = std::make_unique<Mp4File>();
  file->output_ = &output;
  if (avformat_alloc_output_context2(&context, ChooseFormat(name, video, audio), nullptr, name.c_str()) < 0)
    return nullptr;
  file->context_.reset(context);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kOutputBufferBytes));
  if (buffer == nullptr) return nullptr;
  context->pb = avio_alloc_context(buffer, kOutputBufferBytes, 1, file.get(), nullptr, &WriteOut,
                                   output.Seekable() ? &SeekOut : nullptr);
  if (context->pb == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  file->origin_ms_ = (video != nullptr ? video : audio)->time_ms;
  // Each fragment goes to the file as soon as it is whole.
  context->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", kFragmentFlags, 0);
  av_dict_set(&options, "frag_duration", kLongestFragmentUs, 0);
  const bool begun = file->AddTrack(video, file->video_) && file->AddTrack(audio, file->audio_) &&
                     avformat_write_header(context, &options) >= 0;
  av_dict_free(&options);
  return begun ? std::move(file) : nullptr;
}

// Each fragment, the first with the index before it, is flushed to the file as a whole.
bool Mp4File::HasBegun() const { return avio_tell(context_->pb) > 0; }

bool Mp4File::AddTrack(const Sample* first, Track& track) {
  if (first == nullptr) return true;
  track.stream = avformat_new_stream(context_.get(), nullptr);
  if (track.stream == nullptr) return false;
  track.stream->time_base = kMilliseconds;

  AVCodecParameters& codec = *track.stream->codecpar;
  codec.codec_type = first->is_video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  codec.codec_id = first->codec;
  codec.width = static_cast<int>(first->header.width);
  codec.height = static_cast<int>(first->header.height);
  codec.sample_rate = static_cast<int>(first->header.sample_rate);
  if (!first->is_video) av_channel_layout_default(&codec.ch_layout, static_cast<int>(first->header.channels));
  if (first->config.empty()) return true;
  codec.extradata = static_cast<uint8_t*>(av_mallocz(first->config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (codec.extradata == nullptr) return false;
  std::ranges::copy(first->config, codec.extradata);
  codec.extradata_size = static_cast<int>(first->config.size());
  return true;
}

// A track's times must rise.
std::optional<int64_t> Mp4File::Place(const Sample& sample, Track& track) {
  if (track.last_ms < 0 && sample.time_ms < origin_ms_) return std::nullopt;
  if (sample.time_ms - origin_ms_ < track.last_ms - kLongestStepBackMs)
    origin_ms_ = sample.time_ms - std::max(video_.last_ms, audio_.last_ms) - sample.header.duration_ms;
  return track.last_ms = std::max(sample.time_ms - origin_ms_, track.last_ms + 1);
}

bool Mp4File::Write(const Sample& sample) {
  Track& track = sample.is_video ? video_ : audio_;
  if (track.stream == nullptr || track.stream->codecpar->codec_id != sample.codec) return true;
  const int64_t previous_ms = track.last_ms;
  const std::optional<int64_t> time = Place(sample, track);
  if (!time) return true;

  const std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(sample.frame.size())) < 0) return false;
  std::ranges::copy(sample.frame, packet->data);
  packet->stream_index = track.stream->index;
  packet->flags = sample.header.key_frame != 0 ? AV_PKT_FLAG_KEY : 0;
  packet->dts = *time;
  packet->pts = *time + sample.header.presentation_delay_ms;
  // A last frame without a duration would not be shown.
  packet->duration = sample.header.duration_ms != 0 ? sample.header.duration_ms : *time - previous_ms;
  av_packet_rescale_ts(packet.get(), kMilliseconds, track.stream->time_base);
  // A frame that bad reception has damaged is refused, and the recording goes on. Only the file's errors count.
  av_interleaved_write_frame(context_.get(), packet.get());
  return context_->pb->error >= 0;
}

bool Mp4File::Finish() {
  if (av_write_trailer(context_.get()) < 0) return false;
  avio_flush(context_->pb);
  return context_->pb->error >= 0;
}

}  // namespace zvmp::mp4
