#pragma once

#include "libav.h"
#include "media_time.h"
#include "platform/bytes.h"

namespace zvmp::av {

struct PacketTimes {
  MediaTime decoding{};
  MediaTime presentation{};
  MediaTime duration{};
};

/// Decodes one stream, on the caller's thread.
class Decoder {
 public:
  /// Null when libavcodec cannot decode the stream.
  static std::unique_ptr<Decoder> Open(const AVStream& stream);

  /// Whether it was opened for this stream as it now is; a PMT may give a PID another codec.
  bool Decodes(const AVStream& stream) const;
  const AVCodecContext& Context() const { return *context_; }

  void Send(AVPacket& packet, const PacketTimes& times);
  /// Makes `Receive` give the frames that are held back for reordering. `Reset` must follow before the next packet.
  void Drain() { avcodec_send_packet(context_.get(), nullptr); }
  void Reset() { avcodec_flush_buffers(context_.get()); }

  /// False when it needs another packet, and then `Frame` is still the one before.
  bool Receive();
  bool HasFrame() const { return frame_->data[0] != nullptr; }
  const AVFrame& Frame() const { return *frame_; }
  MediaTime FrameTime() const { return MediaTime(frame_->pts); }
  /// Of the last frame: whether it was decoded from itself alone.
  bool IsWholePicture() const { return frame_->pict_type == AV_PICTURE_TYPE_I; }
  /// `Frame` in planar 4:2:0; null when it cannot be converted.
  const AVFrame* Picture();

  /// The packet as engine_sample.h has it, valid until the next call. Empty while the stream's format is unknown.
  ByteSpan Sample(const AVPacket& packet, const PacketTimes& times);

 private:
  int stream_index_ = 0;
  AVCodecID codec_ = AV_CODEC_ID_NONE;
  Owned<AVCodecContext> context_;
  Owned<AVFrame> frame_ = Own(av_frame_alloc());
  Owned<AVFrame> received_ = Own(av_frame_alloc());
  Owned<AVFrame> converted_ = Own(av_frame_alloc());
  Owned<SwsContext> converter_;
  Bytes sample_;
};

}  // namespace zvmp::av
