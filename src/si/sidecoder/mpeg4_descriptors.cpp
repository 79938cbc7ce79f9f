#include "si/sidecoder/mpeg4_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace mpeg4 {
namespace {

// 8.3.3: seven bits a byte, in four bytes at most. Gives a reader of the body.
BitReader OpenBody(BitReader& in) {
  constexpr int kMaxSizeBytes = 4;
  size_t size = 0;
  for (int i = 0; i < kMaxSizeBytes; ++i) {
    const bool more = in.Flag();
    size = size << 7 | in.Bits(7);
    if (!more) return in.Sub(size);
  }
  in.Fail();
  return in;
}

// A descriptor whose place in its parent fixes its tag. It is empty when the parent ends before it.
template <typename Record>
Record ReadNested(BitReader& in, Tag tag) {
  if (in.AtEnd()) return {};
  SiMpeg4Descriptor nested;
  if (in.Peek(8) == tag && SiParseMpeg4Descriptor(in, nested) == tag)
    return std::get<Record>(std::move(nested.body));
  in.Fail();
  return {};
}

DecoderConfig ReadDecoderConfig(BitReader& in) {
  return {.object_type_indication = in.U8(),
          .stream_type = in.Bits<uint8_t>(6),
          .up_stream = in.Flag(),
          .buffer_size_db = in.Skip(1).U24(),
          .max_bitrate = in.U32(),
          .avg_bitrate = in.U32()};
}

SlConfig::Duration ReadDuration(BitReader& in) {
  return {.time_scale = in.U32(), .access_unit_duration = in.U16(), .composition_unit_duration = in.U16()};
}

SlConfig::Custom ReadCustomSlConfig(BitReader& in) {
  constexpr uint8_t kMaxTimeStampLength = 64;
  SlConfig::Custom config{
      .flags = {in.Flag(), in.Flag(), in.Flag(), in.Flag(), in.Flag(), in.Flag(), in.Flag(), in.Flag()},
      .time_stamp_resolution = in.U32(),
      .ocr_resolution = in.U32(),
      .time_stamp_length = in.U8(),
      .ocr_length = in.U8(),
      .au_length = in.U8(),
      .instant_bitrate_length = in.U8(),
      .degradation_priority_length = in.Bits<uint8_t>(4),
      .au_seq_num_length = in.Bits<uint8_t>(5),
      .packet_seq_num_length = in.Bits<uint8_t>(5),
      .extension = in.Bits<uint8_t>(2)};
  config.duration = ReadIf(config.flags.has_duration, in, ReadDuration);
  if (config.flags.use_time_stamps) return config;
  if (config.time_stamp_length > kMaxTimeStampLength) {
    in.Fail();
  } else {
    config.start_decoding_time_stamp = in.Bits64(config.time_stamp_length);
    config.start_composition_time_stamp = in.Bits64(config.time_stamp_length);
  }
  return config;
}

SlConfig ReadSlConfig(BitReader& in) {
  const uint8_t predefined = in.U8();
  return {.predefined = predefined, .custom = ReadIf(predefined == 0, in, ReadCustomSlConfig)};
}

EsDescriptor ReadEsDescriptor(BitReader& in) {
  const uint16_t es_id = in.U16();
  const bool stream_dependence_flag = in.Flag();
  const bool url_flag = in.Flag();
  const bool ocr_stream_flag = in.Flag();
  return {.es_id = es_id,
          .stream_priority = in.Bits<uint8_t>(5),
          .depends_on_es_id = ReadIf(stream_dependence_flag, in, ReadU16),
          .url = ReadIf(url_flag, in, ReadBlock),
          .ocr_es_id = ReadIf(ocr_stream_flag, in, ReadU16),
          .decoder_config = ReadNested<DecoderConfig>(in, kDecoderConfigTag),
          .sl_config = ReadNested<SlConfig>(in, kSlConfigTag)};
}

Ipmp ReadIpmp(BitReader& in) { return {.ipmp_descriptor_id = in.U8(), .ipmps_type = in.U16(), .data = in.Rest()}; }

ProfileLevels ReadProfileLevels(BitReader& in) {
  return {.object_descriptor = in.U8(), .scene = in.U8(), .audio = in.U8(), .visual = in.U8(), .graphics = in.U8()};
}

ExtensionProfileLevel ReadExtensionProfileLevel(BitReader& in) {
  return {.profile_level_indication_index = in.U8(), .levels = ReadProfileLevels(in), .mpeg_j = in.U8()};
}

void ReadSubDescriptor(BitReader& in, ObjectDescriptor& object) {
  // Object descriptors do not nest, and passing over one that does keeps the recursion bounded.
  if (in.Peek(8) == kObjectDescriptorTag || in.Peek(8) == kInitialObjectDescriptorTag) {
    OpenBody(in.Skip(8));
    return;
  }
  SiMpeg4Descriptor sub;
  if (SiParseMpeg4Descriptor(in, sub) < 0) return in.Fail();
  if (auto* stream = std::get_if<EsDescriptor>(&sub.body)) object.es_descriptors.push_back(std::move(*stream));
  if (auto* ipmp = std::get_if<Ipmp>(&sub.body)) object.ipmp_descriptors.push_back(std::move(*ipmp));
}

template <bool kInitial>
ObjectDescriptor ReadObjectDescriptor(BitReader& in) {
  ObjectDescriptor object{.object_descriptor_id = in.Bits<uint16_t>(10)};
  const bool url_flag = in.Flag();
  object.include_inline_profile_level_flag = in.Flag() && kInitial;
  object.url = ReadIf(url_flag, in.Skip(4), ReadBlock);
  if (url_flag) return object;
  if (kInitial) object.levels = ReadProfileLevels(in);
  while (!in.AtEnd()) ReadSubDescriptor(in, object);
  return object;
}

Body ReadBody(uint8_t tag, BitReader& in) {
  switch (tag) {
    case kObjectDescriptorTag: return ReadOrEmpty<ReadObjectDescriptor<false>>(in);
    case kInitialObjectDescriptorTag: return ReadOrEmpty<ReadObjectDescriptor<true>>(in);
    case kEsDescriptorTag: return ReadOrEmpty<ReadEsDescriptor>(in);
    case kDecoderConfigTag: return ReadOrEmpty<ReadDecoderConfig>(in);
    case kSlConfigTag: return ReadOrEmpty<ReadSlConfig>(in);
    case kIpiPointerTag: return ReadOrEmpty<ReadU16>(in);
    case kIpmpPointerTag:
    case kQosTag:
    case kProfileLevelIndexTag: return ReadOrEmpty<ReadU8>(in);
    case kIpmpTag: return ReadOrEmpty<ReadIpmp>(in);
    case kRegistrationTag: return ReadOrEmpty<ReadIdentifiedBytes>(in);
    case kExtensionProfileLevelTag: return ReadOrEmpty<ReadExtensionProfileLevel>(in);
    case kLanguageTag: return ReadOrEmpty<ReadU24>(in);
    default: return NoFields{};
  }
}

}  // namespace
}  // namespace mpeg4

int SiParseMpeg4Descriptor(BitReader& in, SiMpeg4Descriptor& descriptor) {
  descriptor = {.tag = in.U8()};
  BitReader body = mpeg4::OpenBody(in);
  if (!in.Ok()) return 0;
  descriptor.size = static_cast<uint32_t>(body.BytesLeft());
  descriptor.body = mpeg4::ReadBody(descriptor.tag, body);
  return body.Ok() ? descriptor.tag : -static_cast<int>(descriptor.size + 1);
}

}  // namespace zvmp::si
