#include "sample.h"

#include <cstring>
#include <string>

#include "platform/text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvmp::mp4 {

std::optional<Sample> ParseSample(bool is_video, ByteSpan bytes, uint32_t time_ms) {
  EngineSampleHeader header;
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(static_cast<void*>(&header), bytes.data(), sizeof header);
  bytes = bytes.subspan(sizeof header);
  if (header.magic != EngineSampleHeader::kMagic || header.config_size >= bytes.size()) return std::nullopt;

  const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(std::string(FieldText(header.codec)).c_str());
  if (codec == nullptr || codec->type != (is_video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO) ||
      avformat_query_codec(av_guess_format("mp4", nullptr, nullptr), codec->id, FF_COMPLIANCE_NORMAL) != 1) {
    return std::nullopt;
  }
  return Sample{.is_video = is_video,
                .time_ms = time_ms,
                .codec = codec->id,
                .header = header,
                .config = ToBytes(bytes.first(header.config_size)),
                .frame = ToBytes(bytes.subspan(header.config_size))};
}

}  // namespace zvmp::mp4
