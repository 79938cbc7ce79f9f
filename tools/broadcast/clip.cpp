/*
 * Draws a test picture and computes tones, encodes them with libavcodec, and delivers the packets
 * as stream units or as a file. EncodeTracks makes a Track for the video, if there is one, and one
 * for each tone; both kinds pass through Run, which feeds and drains the encoder. Encode then
 * turns the tracks into CodedStreams timed in Ticks, while WriteClip muxes them with libavformat.
 * A Track keeps its encoder beside its packets, because their times count in that encoder's time
 * base.
 */
#include "broadcast/clip.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "broadcast/tables.h"
#include "broadcast/test_picture.h"

namespace zvmp::broadcast {
namespace {

constexpr AVRational kTickUnit = {1, Ticks::period::den};
constexpr int kChannels = 2;
constexpr int kAudioBitRate = 96'000;
constexpr int kMpeg2BitsPerPixel = 12;  // In each second.
constexpr double kToneLevel = 0.125;    // -18 dBFS, the alignment level of EBU R 68.

// The libav functions take the address of a pointer in order to null it; here that is only the
// parameter's copy. A format context does not close its file when freed, so `pb` is closed first,
// and may be null if it was never opened.
struct Free {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(AVFormatContext* context) const {
    avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

void Require(bool done, const std::string& what) {
  if (!done) throw std::runtime_error("libav cannot " + what);
}

struct Track {
  Owned<AVCodecContext> encoder;
  std::vector<Owned<AVPacket>> packets;
};

Owned<AVCodecContext> NewEncoder(const char* name) {
  // This level holds for the whole process. It is only ever lowered, so a caller that asked for
  // less output keeps that.
  av_log_set_level(std::min(av_log_get_level(), AV_LOG_ERROR));
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  Require(codec != nullptr, std::string("encode with ") + name);
  Owned<AVCodecContext> encoder(avcodec_alloc_context3(codec));
  Require(encoder != nullptr, "make an encoder");
  encoder->thread_count = 1;
  return encoder;
}

// `fill` is given each frame with its time set.
Track Run(Owned<AVCodecContext> encoder, std::chrono::seconds length, const std::function<void(AVFrame&)>& fill) {
  // Opening comes before the frame is set up, since an audio encoder's frame_size is known only
  // afterwards.
  Require(avcodec_open2(encoder.get(), nullptr, nullptr) >= 0, "open an encoder");
  const bool video = encoder->codec_type == AVMEDIA_TYPE_VIDEO;
  const Owned<AVFrame> frame(av_frame_alloc());
  frame->format = video ? int{encoder->pix_fmt} : int{encoder->sample_fmt};
  frame->width = encoder->width;
  frame->height = encoder->height;
  frame->nb_samples = encoder->frame_size;
  frame->ch_layout = encoder->ch_layout;
  Require(av_frame_get_buffer(frame.get(), 0) >= 0, "make a frame");

  Track track;
  // One frame may yield no packet or several, as encoders hold frames back. The inner loop takes
  // packets until the encoder has none ready, which it reports as a negative result.
  const auto send = [&](const AVFrame* input) {
    Require(avcodec_send_frame(encoder.get(), input) >= 0, "encode");
    for (Owned<AVPacket> packet(av_packet_alloc()); avcodec_receive_packet(encoder.get(), packet.get()) >= 0;
         packet.reset(av_packet_alloc())) {
      // One picture is one unit of the video time base. ToCodedStream needs the duration to tell
      // where a packet ends.
      if (video) packet->duration = 1;
      track.packets.push_back(std::move(packet));
    }
  };
  const int step = video ? 1 : encoder->frame_size;
  // Only whole frames are sent, so a track can end a little early: one second at 48000 Hz holds 46
  // frames of 1024 samples, and the last 896 samples are left out.
  for (int64_t time = 0; time + step <= length.count() * encoder->time_base.den; time += step) {
    // The encoder may still hold a reference to the buffer of the last frame. This gives the frame
    // a buffer of its own before `fill` draws over it.
    Require(av_frame_make_writable(frame.get()) >= 0, "make a frame");
    frame->pts = time;
    fill(*frame);
    send(frame.get());
  }
  // A null frame drains what the encoder held back, such as pictures waiting for B-frames. No
  // frame can be sent after it.
  send(nullptr);
  // `send` reaches the encoder through this variable, so the move must come after the last call.
  track.encoder = std::move(encoder);
  return track;
}

Track EncodeVideo(const Clip& clip, int flags) {
  Owned<AVCodecContext> encoder = NewEncoder(clip.video == VideoCodec::kH264 ? "libx264" : "mpeg2video");
  encoder->width = clip.width;
  encoder->height = clip.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, kFramesPerSecond};
  encoder->framerate = {kFramesPerSecond, 1};
  encoder->gop_size = kFramesPerSecond;
  encoder->max_b_frames = 2;
  // In a closed GOP no picture refers to one before its key frame, so decoding can start at any
  // key frame.
  encoder->flags |= flags | static_cast<int>(AV_CODEC_FLAG_CLOSED_GOP);
  if (clip.video == VideoCodec::kH264) {
    av_opt_set(encoder->priv_data, "preset", "superfast", 0);
    // Without scene cuts, key frames keep to the interval of gop_size. The delimiters of `aud=1`
    // mark where each access unit starts.
    av_opt_set(encoder->priv_data, "x264-params",
               clip.intra_refresh ? "aud=1:scenecut=0:intra-refresh=1" : "aud=1:scenecut=0", 0);
  } else {
    // 320 by 180 pixels give 691,200 bits per second.
    encoder->bit_rate = clip.width * clip.height * kMpeg2BitsPerPixel;
    // A threshold that no picture reaches, so that scene changes add no key frames. This encoder
    // also refuses closed GOPs with a low threshold.
    av_opt_set_int(encoder->priv_data, "sc_threshold", INT32_MAX, 0);
  }
  return Run(std::move(encoder), clip.length, [&](AVFrame& frame) {
    // The three planes of YUV 4:2:0. A line in memory can be longer than the picture is wide,
    // hence the separate line sizes.
    const Canvas canvas = {{frame.data[0], frame.data[1], frame.data[2]},
                           {frame.linesize[0], frame.linesize[1], frame.linesize[2]},
                           frame.width,
                           frame.height};
    // The time base is one frame, so pts is also the number of the picture.
    DrawTestPicture(canvas, clip.label, {clip.id, static_cast<unsigned>(frame.pts)}, kFramesPerSecond);
  });
}

Track EncodeTone(const Clip& clip, int hertz) {
  const bool whole_numbers = clip.audio == AudioCodec::kMp2;
  Owned<AVCodecContext> encoder = NewEncoder(whole_numbers                    ? "mp2"
                                             : clip.audio == AudioCodec::kAac ? "aac"
                                                                              : "ac3");
  encoder->sample_rate = kSampleRate;
  // The sample format decides the layout that the loop below writes: S16 interleaves the channels
  // in one plane, FLTP has a plane for each channel.
  encoder->sample_fmt = whole_numbers ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&encoder->ch_layout, kChannels);
  encoder->bit_rate = kAudioBitRate;
  encoder->time_base = {1, kSampleRate};
  // A private option of the AAC encoder, reached by searching the children. The other encoders do
  // not have it, and the error they give is ignored.
  av_opt_set(encoder.get(), "aac_coder", "fast", AV_OPT_SEARCH_CHILDREN);
  return Run(std::move(encoder), clip.length, [&](AVFrame& frame) {
    for (int i = 0; i < frame.nb_samples; ++i) {
      // Counting from the start of the track, not of the frame, keeps the sine unbroken across
      // frames.
      const double seconds = static_cast<double>(frame.pts + i) / kSampleRate;
      const double value = kToneLevel * std::sin(2 * std::numbers::pi * hertz * seconds);
      for (int channel = 0; channel < kChannels; ++channel) {
        if (whole_numbers) {
          reinterpret_cast<int16_t*>(frame.data[0])[i * kChannels + channel] =
              static_cast<int16_t>(value * INT16_MAX);
        } else {
          reinterpret_cast<float*>(frame.data[channel])[i] = static_cast<float>(value);
        }
      }
    }
  });
}

std::vector<Track> EncodeTracks(const Clip& clip, int video_flags) {
  std::vector<Track> tracks;
  if (clip.video != VideoCodec::kNone) tracks.push_back(EncodeVideo(clip, video_flags));
  for (const int hertz : clip.tones) tracks.push_back(EncodeTone(clip, hertz));
  return tracks;
}

// ISO/IEC 13818-7, 6.2: low complexity at 48 kHz, of variable rate and without a CRC.
Bytes AdtsFrame(ByteSpan raw) {
  constexpr size_t kHeaderSize = 7;
  BitWriter out;
  // With the next line the header has 56 bits, the 7 bytes of kHeaderSize. Index 3 stands for 48
  // kHz and must change together with kSampleRate.
  out.Bits(12, 0xFFF).Bits(3, 0).Flag(true).Bits(2, 1).Bits(4, 3).Flag(false).Bits(3, kChannels).Bits(4, 0);
  // The length includes the header: 100 raw bytes give 107. More than 8184 raw bytes do not fit
  // the 13 bits and throw.
  return out.Bits(13, kHeaderSize + raw.size()).Reserved(11).Bits(2, 0).Append(raw).Take();
}

CodedStream ToCodedStream(const Track& track) {
  constexpr uint8_t kPrivateStreamId = 0xBD;
  CodedStream stream;
  switch (track.encoder->codec_id) {
    case AV_CODEC_ID_H264: stream = {kAvcStream, kVideoStreamId}; break;
    case AV_CODEC_ID_MPEG2VIDEO: stream = {kMpeg2VideoStream, kVideoStreamId}; break;
    case AV_CODEC_ID_AAC: stream = {kAacStream, kAudioStreamId}; break;
    case AV_CODEC_ID_MP2: stream = {kMpegAudioStream, kAudioStreamId}; break;
    default: stream = {kAtscAc3Stream, kPrivateStreamId};
  }
  const auto ticks = [&](int64_t time) { return Ticks(av_rescale_q(time, track.encoder->time_base, kTickUnit)); };
  for (const auto& packet : track.packets) {
    // A packet of 1024 samples at -1024 ends at 0 and is dropped; one of 1536 samples at -256 ends
    // at 1280 and stays, with its negative time.
    if (packet->pts + packet->duration <= 0) continue;  // An encoder's run-in would overlap the end of a loop.
    const ByteSpan data(packet->data, static_cast<size_t>(packet->size));
    stream.units.push_back(
        {.data = stream.stream_type == kAacStream ? AdtsFrame(data) : Bytes(data.begin(), data.end()),
         .pts = ticks(packet->pts),
         .dts = ticks(packet->dts),
         .key = (packet->flags & AV_PKT_FLAG_KEY) != 0});
  }
  return stream;
}

}  // namespace

std::vector<CodedStream> Encode(const Clip& clip) {
  std::vector<CodedStream> streams;
  // Without the global header flag, the encoder repeats its parameter sets in the stream, where a
  // receiver that joins midway can find them.
  for (const Track& track : EncodeTracks(clip, 0)) streams.push_back(ToCodedStream(track));
  return streams;
}

void WriteClip(const Clip& clip, const std::filesystem::path& file, const FileOptions& options) {
  // The prefix keeps libavformat from reading a colon in the path as the end of a protocol name.
  const std::string url = "file:" + file.string();
  AVFormatContext* made = nullptr;
  Require(avformat_alloc_output_context2(&made, nullptr, options.format, url.c_str()) >= 0, "write that format");
  const Owned<AVFormatContext> output(made);
  // The muxer is made before the encoding because its format decides where the parameter sets go:
  // MP4 wants them in its own header, not in the packets.
  const bool global_header = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  const std::vector<Track> tracks = EncodeTracks(clip, global_header ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);

  for (const Track& track : tracks) {
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    Require(stream != nullptr && avcodec_parameters_from_context(stream->codecpar, track.encoder.get()) >= 0,
            "add a stream");
    // Only a wish: avformat_write_header may choose another time base. The packets are therefore
    // rescaled after it, to the one the stream then has.
    stream->time_base = track.encoder->time_base;
  }
  for (const auto& [key, text] : options.tags) av_dict_set(&output->metadata, key.c_str(), text.c_str(), 0);
  // Must be set before the header is written. Muxers without this option ignore it.
  if (options.index_first) av_opt_set(output->priv_data, "movflags", "faststart", 0);
  // Zero lifts the limit on how long a span the muxer buffers, so it can hold all the video until
  // the sound arrives and still order the packets by time.
  output->max_interleave_delta = 0;  // The tracks are handed over whole, one after the other.

  // `written` stays false after the first failure, so later writes are skipped and the error is
  // thrown once, at the end.
  bool written = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                 avformat_write_header(output.get(), nullptr) >= 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    for (const auto& packet : tracks[i].packets) {
      packet->stream_index = static_cast<int>(i);
      av_packet_rescale_ts(packet.get(), tracks[i].encoder->time_base, output->streams[i]->time_base);
      // The muxer takes over the packet's data and leaves the packet blank, so a track can be
      // written only once.
      written = written && av_interleaved_write_frame(output.get(), packet.get()) >= 0;
    }
  }
  // The trailer also flushes the packets still waiting to be interleaved.
  Require(written && av_write_trailer(output.get()) >= 0, "write " + file.string());
}

}  // namespace zvmp::broadcast
