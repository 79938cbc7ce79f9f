/*
 * Turns one engine buffer, laid out as a header, the codec's configuration and the coded frame,
 * into a Sample. ParseSample checks the sizes and the codec before it splits the buffer, and hands
 * AAC on to UnwrapAdts, which works on the finished Sample in place.
 */
#include "sample.h"

#include <cstring>
#include <string>

#include "platform/text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zvmp::mp4 {
namespace {

// ISO/IEC 14496-3, 1.A.2.2: the ADTS header, without and with its CRC.
constexpr size_t kAdtsHeaderSize = 7;
constexpr size_t kAdtsCrcSize = 2;

/// An AAC frame in ADTS becomes a raw one, which is what MP4 holds, and the first gives the track its
/// AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1). The muxer converts them itself only when it writes no fragments.
void UnwrapAdts(Sample& sample) {
  const Bytes& frame = sample.frame;
  // The second mask skips the MPEG version and CRC bits, so 0xF1 and 0xF9 both pass.
  if (sample.codec != AV_CODEC_ID_AAC || frame.size() < kAdtsHeaderSize || frame[0] != 0xFF ||
      (frame[1] & 0xF6) != 0xF0) {
    return;
  }
  const bool has_crc = (frame[1] & 0x01) == 0;
  const uint32_t profile = frame[2] >> 6;
  const uint32_t frequency_index = (frame[2] >> 2) & 0x0F;
  const uint32_t channels = (frame[2] & 0x01) << 2 | frame[3] >> 6;
  // Thirteen bits over three bytes, header included: 0x00, 0x20, 0x1F give 256.
  const size_t length = size_t{frame[3] & 0x03u} << 11 | size_t{frame[4]} << 3 | frame[5] >> 5;
  const uint32_t raw_blocks = frame[6] & 0x03;
  const size_t header_size = kAdtsHeaderSize + (has_crc ? kAdtsCrcSize : 0);
  // Raw AAC may begin with the same bits by chance, so the coded length must match too; otherwise
  // the frame stays whole.
  if (length != frame.size() || raw_blocks != 0 || header_size >= length) return;
  if (sample.config.empty()) {
    // ADTS stores the object type less one. Profile 1, index 3 and 2 channels give 0x1190, stored
    // as 0x11, 0x90.
    const uint32_t config = (profile + 1) << 11 | frequency_index << 7 | channels << 3;
    sample.config = {static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)};
  }
  sample.frame.erase(sample.frame.begin(), sample.frame.begin() + static_cast<ptrdiff_t>(header_size));
}

}  // namespace

std::optional<Sample> ParseSample(bool is_video, ByteSpan bytes, uint32_t time_ms) {
  EngineSampleHeader header;
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(static_cast<void*>(&header), bytes.data(), sizeof header);
  bytes = bytes.subspan(sizeof header);
  // Equality is refused too, since it would leave no frame: of 100 bytes left, the configuration
  // may take at most 99.
  if (header.magic != EngineSampleHeader::kMagic || header.config_size >= bytes.size()) return std::nullopt;

  const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(std::string(FieldText(header.codec)).c_str());
  if (codec == nullptr || codec->type != (is_video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO) ||
      avformat_query_codec(av_guess_format("mp4", nullptr, nullptr), codec->id, FF_COMPLIANCE_NORMAL) != 1) {
    return std::nullopt;
  }
  Sample sample{.is_video = is_video,
                .time_ms = time_ms,
                .codec = codec->id,
                .header = header,
                .config = ToBytes(bytes.first(header.config_size)),
                .frame = ToBytes(bytes.subspan(header.config_size))};
  UnwrapAdts(sample);
  return sample;
}

}  // namespace zvmp::mp4
