// libav, with owners for its objects.
#pragma once

#include <chrono>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zvmp::av {

// The one deleter for all of libav's types; the overloads pick the matching call. `unique_ptr`
// never calls it with null.
struct Free {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(SwsContext* context) const { sws_freeContext(context); }
  void operator()(AVIOContext* context) const {
    // Freeing the context does not free its buffer, and libavformat may have replaced the one
    // first given, so the current pointer counts.
    av_freep(&context->buffer);
    avio_context_free(&context);
  }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

/// Takes the result of one of libav's allocators.
template <typename T>
Owned<T> Own(T* allocated) {
  // Thus whatever `Own` returns is never null.
  if (allocated == nullptr) throw std::bad_alloc();
  return Owned<T>(allocated);
}

}  // namespace zvmp::av
