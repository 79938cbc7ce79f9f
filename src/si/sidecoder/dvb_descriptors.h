// The descriptors of EN 300 468, 6.2 and its annexes. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/section.h"

namespace zvmp::si::dvb {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kDvbDescriptors | tag};
}

// Networks and bouquets.

constexpr auto kNetworkName = Kind<Bytes>(0x40);

struct LocalTimeOffset {
  uint32_t country_code;
  uint8_t country_region_id;
  bool polarity;               ///< Set when local time is behind UTC.
  uint16_t local_time_offset;  ///< Hours and minutes in BCD.
  SiDateTime time_of_change;
  uint16_t next_time_offset;
};
constexpr auto kLocalTimeOffset = Kind<std::vector<LocalTimeOffset>>(0x58);

/// A private descriptor (IEC 62216), taken as such whatever the private data specifier.
struct LogicalChannel {
  uint16_t service_id;
  bool visible_service_flag;
  uint16_t logical_channel_number;
};
constexpr auto kLogicalChannel = Kind<std::vector<LogicalChannel>>(0x83);

// Services.

struct Service {
  uint8_t service_type;
  Bytes provider_name;
  Bytes service_name;
};
constexpr auto kService = Kind<Service>(0x48);

// Events.

struct ShortEvent {
  uint32_t language;
  Bytes name;
  Bytes text;
};
constexpr auto kShortEvent = Kind<ShortEvent>(0x4D);

struct ExtendedEvent {
  struct Item {
    Bytes description;
    Bytes item;
  };
  uint8_t descriptor_number;
  uint8_t last_descriptor_number;
  uint32_t language;
  std::vector<Item> items;
  Bytes text;
};
constexpr auto kExtendedEvent = Kind<ExtendedEvent>(0x4E);

struct Content {
  uint8_t content_nibble_level_1;
  uint8_t content_nibble_level_2;
  uint8_t user_byte;
};
constexpr auto kContent = Kind<std::vector<Content>>(0x54);

struct ParentalRating {
  uint32_t country_code;
  uint8_t rating;
};
constexpr auto kParentalRating = Kind<std::vector<ParentalRating>>(0x55);

// Components.

struct Component {
  uint8_t stream_content;
  uint8_t component_type;
  uint8_t component_tag;
  uint32_t language;
  Bytes text;
};
constexpr auto kComponent = Kind<Component>(0x50);

constexpr auto kStreamIdentifier = Kind<uint8_t>(0x52);  ///< component_tag

struct Teletext {
  uint32_t language;
  uint8_t teletext_type;
  uint8_t magazine_number;
  uint8_t page_number;
};
constexpr auto kTeletext = Kind<std::vector<Teletext>>(0x56);

struct Subtitling {
  uint32_t language;
  uint8_t subtitling_type;
  uint16_t composition_page_id;
  uint16_t ancillary_page_id;
};
constexpr auto kSubtitling = Kind<std::vector<Subtitling>>(0x59);

struct Ac3 {
  uint8_t flags;  ///< The first byte as sent: component_type_flag is its highest bit.
  std::optional<uint8_t> component_type;
  std::optional<uint8_t> bsid;
  std::optional<uint8_t> mainid;
  std::optional<uint8_t> asvc;
  bool mixinfoexists;  ///< This and the substreams are for enhanced AC-3 only.
  std::array<std::optional<uint8_t>, 3> substreams;
  Bytes additional_info;
};
constexpr auto kAc3 = Kind<Ac3>(0x6A);
constexpr auto kEnhancedAc3 = Kind<Ac3>(0x7A);

}  // namespace zvmp::si::dvb
