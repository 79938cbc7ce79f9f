#include "si/sidecoder/mpeg2_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace mpeg2 {
namespace {

// Streams.

VideoStream ReadVideoStream(BitReader& in) {
  VideoStream video{.multiple_frame_rate_flag = in.Flag(),
                    .frame_rate_code = in.Bits<uint8_t>(4),
                    .mpeg_1_only_flag = in.Flag(),
                    .constrained_parameter_flag = in.Flag(),
                    .still_picture_flag = in.Flag()};
  if (!video.mpeg_1_only_flag) {
    video.profile_and_level_indication = in.U8();
    video.chroma_format = in.Bits<uint8_t>(2);
    video.frame_rate_extension_flag = in.Flag();
  }
  return video;
}

AudioStream ReadAudioStream(BitReader& in) {
  return {.free_format_flag = in.Flag(),
          .id = in.Flag(),
          .layer = in.Bits<uint8_t>(2),
          .variable_rate_audio_indicator = in.Flag()};
}

Hierarchy ReadHierarchy(BitReader& in) {
  return {.type = in.Skip(4).Bits<uint8_t>(4),
          .layer_index = in.Skip(2).Bits<uint8_t>(6),
          .embedded_layer_index = in.Skip(2).Bits<uint8_t>(6),
          .channel = in.Skip(2).Bits<uint8_t>(6)};
}

// A background grid or a window: horizontal, vertical, and a code.
template <typename Record>
Record ReadGeometry(BitReader& in) {
  return {in.Bits<uint16_t>(14), in.Bits<uint16_t>(14), in.Bits<uint8_t>(4)};
}

Ibp ReadIbp(BitReader& in) {
  return {.closed_gop_flag = in.Flag(), .identical_gop_flag = in.Flag(), .max_gop_length = in.Bits<uint16_t>(14)};
}

Language ReadLanguage(BitReader& in) { return {.language = in.U24(), .audio_type = in.U8()}; }

AvcVideo ReadAvcVideo(BitReader& in) {
  return {.profile_idc = in.U8(),
          .constraint_set0_flag = in.Flag(),
          .constraint_set1_flag = in.Flag(),
          .constraint_set2_flag = in.Flag(),
          .avc_compatible_flags = in.Bits<uint8_t>(5),
          .level_idc = in.U8(),
          .avc_still_present = in.Flag(),
          .avc_24_hour_picture_flag = in.Flag()};
}

// Clocks and buffers.

SystemClock ReadSystemClock(BitReader& in) {
  return {.external_clock_reference_indicator = in.Flag(),
          .clock_accuracy_integer = in.Skip(1).Bits<uint8_t>(6),
          .clock_accuracy_exponent = in.Bits<uint8_t>(3)};
}

MultiplexBufferUtilization ReadMultiplexBufferUtilization(BitReader& in) {
  return {.bound_valid_flag = in.Flag(),
          .ltw_offset_lower_bound = in.Bits<uint16_t>(15),
          .ltw_offset_upper_bound = in.Skip(1).Bits<uint16_t>(15)};
}

uint32_t ReadMaximumBitrate(BitReader& in) { return in.Skip(2).Bits(22); }

SmoothingBuffer ReadSmoothingBuffer(BitReader& in) {
  return {.leak_rate = in.Skip(2).Bits(22), .size = in.Skip(2).Bits(22)};
}

bool ReadStd(BitReader& in) { return in.Skip(7).Flag(); }

AvcTimingAndHrd ReadAvcTimingAndHrd(BitReader& in) {
  AvcTimingAndHrd timing{.hrd_management_valid_flag = in.Flag(),
                         .picture_and_timing_info_present = in.Skip(6).Flag()};
  if (timing.picture_and_timing_info_present) {
    timing.time_base_is_90khz = in.Flag();
    in.Skip(7);
    if (!timing.time_base_is_90khz) {
      timing.n = in.U32();
      timing.k = in.U32();
    }
    timing.num_units_in_tick = in.U32();
  }
  timing.fixed_frame_rate_flag = in.Flag();
  timing.temporal_poc_flag = in.Flag();
  timing.picture_to_display_conversion_flag = in.Flag();
  return timing;
}

// The carriage of MPEG-4.

Iod ReadIod(BitReader& in) {
  Iod iod{.scope_of_iod_label = in.U8(), .iod_label = in.U8()};
  if (in.AtEnd()) return iod;
  if (in.Peek(8) != mpeg4::kInitialObjectDescriptorTag) in.Fail();
  BitReader nested(in.RestSpan());
  SiMpeg4Descriptor descriptor;
  SiParseMpeg4Descriptor(nested, descriptor);
  if (auto* object = std::get_if<mpeg4::ObjectDescriptor>(&descriptor.body))
    iod.initial_object_descriptor = std::move(*object);
  return iod;
}

Fmc ReadFmc(BitReader& in) { return {.es_id = in.U16(), .flex_mux_channel = in.U8()}; }

MuxCodeTableEntry::Slot ReadSlot(BitReader& in) {
  return {.flex_mux_channel = in.U8(), .number_of_bytes = in.U8()};
}

MuxCodeTableEntry::Substructure ReadSubstructure(BitReader& in) {
  const size_t slot_count = in.Bits(5);
  return {.repetition_count = in.Bits<uint8_t>(3), .slots = ReadCounted(in, slot_count, ReadSlot)};
}

MuxCodeTableEntry ReadMuxCodeTableEntry(BitReader& in) {
  return {.length = in.U8(),
          .mux_code = in.Bits<uint8_t>(4),
          .version = in.Bits<uint8_t>(4),
          .substructures = ReadCounted(in, in.U8(), ReadSubstructure)};
}

FmxBufferSize::Buffer ReadFlexMuxBuffer(BitReader& in) { return {.flex_mux_channel = in.U8(), .size = in.U24()}; }

FmxBufferSize ReadFmxBufferSize(BitReader& in) {
  constexpr size_t kBufferEntrySize = 4;
  return {.default_size = in.U24(), .buffers = ReadLoop(in, ReadFlexMuxBuffer, kBufferEntrySize)};
}

MultiplexBuffer ReadMultiplexBuffer(BitReader& in) {
  return {.mb_buffer_size = in.U24(), .tb_leak_rate = in.U24()};
}

}  // namespace
}  // namespace mpeg2

using namespace mpeg2;

constinit const SiDescriptorRegistry kMpeg2Registry = {
    Row<ReadVideoStream>(kVideoStream),
    Row<ReadAudioStream>(kAudioStream),
    Row<ReadHierarchy>(kHierarchy),
    Row<ReadIdentifiedBytes>(kRegistration),
    Row<ReadU8>(kDataStreamAlignment),
    Row<ReadGeometry<TargetBackgroundGrid>>(kTargetBackgroundGrid),
    Row<ReadGeometry<VideoWindow>>(kVideoWindow),
    Row<ReadConditionalAccess>(kCa),
    Row<Loop<ReadLanguage>>(kIso639Language),
    Row<ReadSystemClock>(kSystemClock),
    Row<ReadMultiplexBufferUtilization>(kMultiplexBufferUtilization),
    Row<ReadIdentifiedBytes>(kCopyright),
    Row<ReadMaximumBitrate>(kMaximumBitrate),
    Row<ReadU32>(kPrivateDataIndicator),
    Row<ReadSmoothingBuffer>(kSmoothingBuffer),
    Row<ReadStd>(kStd),
    Row<ReadIbp>(kIbp),
    Row<ReadU8>(kMpeg4Video),
    Row<ReadU8>(kMpeg4Audio),
    Row<ReadIod>(kIod),
    Row<ReadU16>(kSl),
    Row<Loop<ReadFmc>>(kFmc),
    Row<ReadU16>(kExternalEsId),
    Row<Loop<ReadMuxCodeTableEntry>>(kMuxCode),
    Row<ReadFmxBufferSize>(kFmxBufferSize),
    Row<ReadMultiplexBuffer>(kMultiplexBuffer),
    Row<ReadAvcVideo>(kAvcVideo),
    Row<ReadAvcTimingAndHrd>(kAvcTimingAndHrd),
};

}  // namespace zvmp::si
