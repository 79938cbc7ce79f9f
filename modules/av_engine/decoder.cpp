/*
 * Wraps one libavcodec decoder for one stream. Send stamps a packet with its times and feeds it
 * in, Receive moves the next decoded frame into place, and Picture gives that frame as YUV 4:2:0.
 * Picture therefore needs a Receive that returned true. Sample takes another path: it packs a
 * packet undecoded, behind a header filled from the decoder's context.
 */
#include "decoder.h"

#include "platform/text.h"
#include "zvmp/modules/engine_sample.h"

namespace zvmp::av {
namespace {

// Limits the area, not each side: 35,389,440 pixels in all.
constexpr int64_t kMostPixels = 8192 * 4320;

}  // namespace

std::unique_ptr<Decoder> Decoder::Open(const AVStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  auto self = std::make_unique<Decoder>();
  self->stream_index_ = stream.index;
  self->codec_ = stream.codecpar->codec_id;
  self->context_ = Own(avcodec_alloc_context3(codec));
  AVCodecContext* context = self->context_.get();
  if (avcodec_parameters_to_context(context, stream.codecpar) < 0) return nullptr;
  // Send writes bare counts into the packet, and this tells the decoder that they are
  // microseconds.
  context->pkt_timebase = {1, AV_TIME_BASE};
  context->thread_count = 1;
  context->max_pixels = kMostPixels;
  return avcodec_open2(context, codec, nullptr) < 0 ? nullptr : std::move(self);
}

bool Decoder::Decodes(const AVStream& stream) const {
  return stream.index == stream_index_ && stream.codecpar->codec_id == codec_;
}

void Decoder::Send(AVPacket& packet, const PacketTimes& times) {
  packet.dts = times.decoding.count();
  packet.pts = times.presentation.count();
  packet.duration = times.duration.count();
  // An empty packet would tell the decoder that the stream has ended, and it would then refuse
  // later ones.
  if (packet.size > 0) avcodec_send_packet(context_.get(), &packet);  // A damaged packet only gives no frame.
}

bool Decoder::Receive() {
  // Decoding into the spare frame leaves the current one intact when nothing comes out.
  if (avcodec_receive_frame(context_.get(), received_.get()) < 0) return false;
  // The later frames of a packet that holds several have no time of their own.
  const int64_t time = received_->best_effort_timestamp;
  // Such a frame repeats the time of the one before it, or gets 0 if it is the first.
  received_->pts = time != AV_NOPTS_VALUE ? time : HasFrame() ? frame_->pts : 0;
  std::swap(frame_, received_);
  av_frame_unref(received_.get());
  return true;
}

const AVFrame* Decoder::Picture() {
  const auto format = static_cast<AVPixelFormat>(frame_->format);
  // A negative line size means rows stored bottom-up, so even a 4:2:0 frame is then converted.
  if (format == AV_PIX_FMT_YUV420P && frame_->linesize[0] > 0) return frame_.get();
  const int width = frame_->width;
  const int height = frame_->height;
  if (converted_->width != width || converted_->height != height || converted_->data[0] == nullptr) {
    av_frame_unref(converted_.get());
    converted_->width = width;
    converted_->height = height;
    converted_->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(converted_.get(), 0) < 0) return nullptr;
  }
  // The call frees or reuses the old context itself, so ownership is released first to avoid a
  // double free.
  converter_.reset(sws_getCachedContext(converter_.release(), width, height, format, width, height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!converter_) return nullptr;
  sws_scale(converter_.get(), frame_->data, frame_->linesize, 0, height, converted_->data, converted_->linesize);
  return converted_.get();
}

ByteSpan Decoder::Sample(const AVPacket& packet, const PacketTimes& times) {
  EngineSampleHeader header = {.key_frame = (packet.flags & AV_PKT_FLAG_KEY) != 0,
                               .presentation_delay_ms = ToMilliseconds(times.presentation - times.decoding),
                               .duration_ms = ToMilliseconds(times.duration),
                               .width = static_cast<uint32_t>(context_->width),
                               .height = static_cast<uint32_t>(context_->height),
                               .sample_rate = static_cast<uint32_t>(context_->sample_rate),
                               .channels = static_cast<uint32_t>(context_->ch_layout.nb_channels),
                               .config_size = static_cast<uint32_t>(context_->extradata_size)};
  // A sample needs both picture dimensions or both audio values; otherwise the result is empty.
  if (!(header.width > 0 && header.height > 0) && !(header.sample_rate > 0 && header.channels > 0)) return {};
  CopyText(avcodec_get_name(codec_), header.codec);
  // The buffer is reused, so the returned span holds only until the next call. Its order is
  // header, configuration, packet, and config_size tells where the packet starts.
  sample_.clear();
  Append(sample_, {reinterpret_cast<const uint8_t*>(&header), sizeof header});
  Append(sample_, {context_->extradata, header.config_size});
  Append(sample_, {packet.data, static_cast<size_t>(packet.size)});
  return sample_;
}

}  // namespace zvmp::av
