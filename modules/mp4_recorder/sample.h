// One coded picture or audio frame from the engine.
#pragma once

#include <optional>

#include "platform/bytes.h"
#include "zvmp/modules/engine_sample.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace zvmp::mp4 {

struct Sample {
  bool is_video = false;
  int64_t time_ms = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  EngineSampleHeader header;
  Bytes config;
  Bytes frame;
};

/// Nothing for a sample of another engine's, a damaged one, or a codec that MP4 cannot hold.
std::optional<Sample> ParseSample(bool is_video, ByteSpan bytes, uint32_t time_ms);

}  // namespace zvmp::mp4
