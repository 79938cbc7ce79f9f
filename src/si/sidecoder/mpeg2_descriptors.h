// The descriptors of ISO/IEC 13818-1, 2.6. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"

namespace zvmp::si::mpeg2 {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kMpeg2Descriptors | tag};
}

// Streams.

struct Language {
  uint32_t language;
  uint8_t audio_type;
};
constexpr auto kIso639Language = Kind<std::vector<Language>>(0x0A);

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

// Rights.

struct ConditionalAccess {
  uint16_t ca_system_id;
  uint16_t ca_pid;
  Bytes private_data;
};
constexpr auto kCa = Kind<ConditionalAccess>(0x09);

}  // namespace zvmp::si::mpeg2
