// The descriptors of ISO/IEC 13818-1, 2.6. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/mpeg4_descriptors.h"

namespace zvmp::si::mpeg2 {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kMpeg2Descriptors | tag};
}

// Streams.

struct VideoStream {
  bool multiple_frame_rate_flag;
  uint8_t frame_rate_code;
  bool mpeg_1_only_flag;
  bool constrained_parameter_flag;
  bool still_picture_flag;
  uint8_t profile_and_level_indication;  ///< This and the rest unless MPEG-1 only.
  uint8_t chroma_format;
  bool frame_rate_extension_flag;
};
constexpr auto kVideoStream = Kind<VideoStream>(0x02);

struct AudioStream {
  bool free_format_flag;
  bool id;
  uint8_t layer;
  bool variable_rate_audio_indicator;
};
constexpr auto kAudioStream = Kind<AudioStream>(0x03);

struct Hierarchy {
  uint8_t type;
  uint8_t layer_index;
  uint8_t embedded_layer_index;
  uint8_t channel;
};
constexpr auto kHierarchy = Kind<Hierarchy>(0x04);

constexpr auto kRegistration = Kind<IdentifiedBytes>(0x05);
constexpr auto kDataStreamAlignment = Kind<uint8_t>(0x06);  ///< alignment_type

struct TargetBackgroundGrid {
  uint16_t horizontal_size;
  uint16_t vertical_size;
  uint8_t aspect_ratio_information;
};
constexpr auto kTargetBackgroundGrid = Kind<TargetBackgroundGrid>(0x07);

struct VideoWindow {
  uint16_t horizontal_offset;
  uint16_t vertical_offset;
  uint8_t window_priority;
};
constexpr auto kVideoWindow = Kind<VideoWindow>(0x08);

struct Language {
  uint32_t language;
  uint8_t audio_type;
};
constexpr auto kIso639Language = Kind<std::vector<Language>>(0x0A);

constexpr auto kPrivateDataIndicator = Kind<uint32_t>(0x0F);

struct Ibp {
  bool closed_gop_flag;
  bool identical_gop_flag;
  uint16_t max_gop_length;
};
constexpr auto kIbp = Kind<Ibp>(0x12);

struct AvcVideo {
  uint8_t profile_idc;
  bool constraint_set0_flag;
  bool constraint_set1_flag;
  bool constraint_set2_flag;
  uint8_t avc_compatible_flags;
  uint8_t level_idc;
  bool avc_still_present;
  bool avc_24_hour_picture_flag;
};
constexpr auto kAvcVideo = Kind<AvcVideo>(0x28);

// Clocks and buffers.

struct SystemClock {
  bool external_clock_reference_indicator;
  uint8_t clock_accuracy_integer;
  uint8_t clock_accuracy_exponent;
};
constexpr auto kSystemClock = Kind<SystemClock>(0x0B);

struct MultiplexBufferUtilization {
  bool bound_valid_flag;
  uint16_t ltw_offset_lower_bound;
  uint16_t ltw_offset_upper_bound;
};
constexpr auto kMultiplexBufferUtilization = Kind<MultiplexBufferUtilization>(0x0C);

constexpr auto kMaximumBitrate = Kind<uint32_t>(0x0E);  ///< In units of 50 bytes a second.

struct SmoothingBuffer {
  uint32_t leak_rate;
  uint32_t size;
};
constexpr auto kSmoothingBuffer = Kind<SmoothingBuffer>(0x10);

constexpr auto kStd = Kind<bool>(0x11);  ///< leak_valid_flag

struct AvcTimingAndHrd {
  bool hrd_management_valid_flag;
  bool picture_and_timing_info_present;
  bool time_base_is_90khz;
  uint32_t n;  ///< Any other time base is 27 MHz times N / K.
  uint32_t k;
  uint32_t num_units_in_tick;
  bool fixed_frame_rate_flag;
  bool temporal_poc_flag;
  bool picture_to_display_conversion_flag;
};
constexpr auto kAvcTimingAndHrd = Kind<AvcTimingAndHrd>(0x2A);

// The carriage of MPEG-4.

constexpr auto kMpeg4Video = Kind<uint8_t>(0x1B);  ///< Profile and level.
constexpr auto kMpeg4Audio = Kind<uint8_t>(0x1C);  ///< Profile and level.

struct Iod {
  uint8_t scope_of_iod_label;
  uint8_t iod_label;
  mpeg4::ObjectDescriptor initial_object_descriptor;  ///< Of a malformed one, what came before the fault.
};
constexpr auto kIod = Kind<Iod>(0x1D);

constexpr auto kSl = Kind<uint16_t>(0x1E);  ///< ES_ID

struct Fmc {
  uint16_t es_id;
  uint8_t flex_mux_channel;
};
constexpr auto kFmc = Kind<std::vector<Fmc>>(0x1F);

constexpr auto kExternalEsId = Kind<uint16_t>(0x20);

struct MuxCodeTableEntry {
  struct Slot {
    uint8_t flex_mux_channel;
    uint8_t number_of_bytes;
  };
  struct Substructure {
    uint8_t repetition_count;
    std::vector<Slot> slots;
  };
  uint8_t length;
  uint8_t mux_code;
  uint8_t version;
  std::vector<Substructure> substructures;
};
constexpr auto kMuxCode = Kind<std::vector<MuxCodeTableEntry>>(0x21);

struct FmxBufferSize {
  struct Buffer {
    uint8_t flex_mux_channel;
    uint32_t size;
  };
  uint32_t default_size;
  std::vector<Buffer> buffers;
};
constexpr auto kFmxBufferSize = Kind<FmxBufferSize>(0x22);

struct MultiplexBuffer {
  uint32_t mb_buffer_size;
  uint32_t tb_leak_rate;
};
constexpr auto kMultiplexBuffer = Kind<MultiplexBuffer>(0x23);

// Rights.

constexpr auto kCa = Kind<ConditionalAccess>(0x09);
constexpr auto kCopyright = Kind<IdentifiedBytes>(0x0D);

}  // namespace zvmp::si::mpeg2
