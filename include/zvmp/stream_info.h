// The streams that the engine found in what it plays.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

/// The most records that one event carries.
inline constexpr uint32_t kMaxStreamRecords = 32;

/// p2 of `ZVMP_EV_PLAYER_AudioStreams` points at p1 of these.
struct AudioStreamRecord {
  GUID codec;
  char16_t name[kMaxPath] = {};
  char16_t reserved[2 * kMaxPath] = {};
  uint32_t channels = 0;
  uint32_t low_frequency_channels = 0;  ///< The engine does not tell; always 0.
  uint32_t sample_rate = 0;
  uint32_t bits_per_sample = 0;
  uint32_t duration_seconds = 0;
};
static_assert(sizeof(AudioStreamRecord) == 1596);

/// p2 of `ZVMP_EV_PLAYER_VideoStreams` points at p1 of these.
struct VideoStreamRecord {
  GUID codec;
  char16_t name[kMaxPath] = {};
  char16_t reserved[2 * kMaxPath] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t aspect_width = 0;
  uint32_t aspect_height = 0;
  uint32_t frame_rate = 0;  ///< Over `frame_rate_scale`.
  uint32_t frame_rate_scale = 0;
  uint32_t duration_seconds = 0;
};
static_assert(sizeof(VideoStreamRecord) == 1604);

/// p2 of `ZVMP_EV_PLAYER_SubtitleStreams` points at p1 of these.
struct SubtitleStreamRecord {
  GUID codec;
  char16_t name[kMaxPath] = {};
  char16_t text[kMaxPath] = {};  ///< The name again.
};
static_assert(sizeof(SubtitleStreamRecord) == 1056);

/// The engine's captions, which the player writes for a control that asks with `ZVMP_EV_DTV_CaptionListQuery`.
struct CaptionInfoRecord {
  static constexpr uint32_t kMaxEntries = 16;
  static constexpr uint32_t kNameLength = 16;

  uint32_t count = 0;
  uint32_t languages[kMaxEntries] = {};           ///< Packed ISO 639 codes.
  char16_t names[kMaxEntries][kNameLength] = {};  ///< A name may fill its field.
};
static_assert(sizeof(CaptionInfoRecord) == 580);

/// How to decode one RTP stream. The engine provides the buffers, and an IP datacast control fills the record.
struct StreamDescriptor {
  uint32_t payload_type = 0;
  uint32_t clock_rate = 0;
  uint32_t config_size[2] = {};  ///< In: the room in each buffer. Out: the length of each configuration.
  uint8_t* config[2] = {};       ///< For H.264 the two parameter sets; otherwise the first alone.
  uint32_t reserved[12] = {};
};
ZVMP_ASSERT_SIZE_32(StreamDescriptor, 72);

}  // namespace zvmp
