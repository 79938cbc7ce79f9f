// The descriptors of ARIB STD-B10, 6.2. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/section.h"

namespace zvmp::si::isdb {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kIsdbDescriptors | tag};
}

// Networks and broadcasters.

struct TsInformation {
  struct TransmissionType {
    uint8_t transmission_type_info;
    std::vector<uint16_t> service_ids;
  };
  uint8_t remote_control_key_id;
  Bytes ts_name;
  std::vector<TransmissionType> transmission_types;
  Bytes reserved;
};
constexpr auto kTsInformation = Kind<TsInformation>(0xCD);

struct ExtendedBroadcaster {
  struct Broadcaster {
    uint16_t original_network_id;
    uint8_t broadcaster_id;
  };
  uint8_t broadcaster_type;
  uint16_t terrestrial_broadcaster_id;  ///< This and the two lists for terrestrial television (1) and sound (2).
  Bytes affiliation_ids;
  std::vector<Broadcaster> broadcasters;
  Bytes private_data;
};
constexpr auto kExtendedBroadcaster = Kind<ExtendedBroadcaster>(0xCE);

struct TerrestrialDeliverySystem {
  uint16_t area_code;
  uint8_t guard_interval;
  uint8_t transmission_mode;
  std::vector<uint16_t> frequencies;  ///< In sevenths of a megahertz.
};
constexpr auto kTerrestrialDeliverySystem = Kind<TerrestrialDeliverySystem>(0xFA);

constexpr auto kPartialReception = Kind<std::vector<uint16_t>>(0xFB);  ///< service_id

struct EmergencyInformation {
  uint16_t service_id;
  bool start_end_flag;
  bool signal_level;
  std::vector<uint16_t> area_codes;
};
constexpr auto kEmergencyInformation = Kind<std::vector<EmergencyInformation>>(0xFC);

// Services and events.

struct LogoTransmission {
  enum Type : uint8_t { kDirect = 1, kIndirect = 2, kSimple = 3 };
  uint8_t logo_transmission_type;
  uint16_t logo_id;           ///< Direct and indirect.
  uint16_t logo_version;      ///< Direct.
  uint16_t download_data_id;  ///< Direct.
  Bytes logo_char;            ///< A simple logo's text, or the bytes of a reserved type.
};
constexpr auto kLogoTransmission = Kind<LogoTransmission>(0xCF);

// Components.

struct AudioComponent {
  uint8_t stream_content;
  uint8_t component_type;
  uint8_t component_tag;
  uint8_t stream_type;
  uint8_t simulcast_group_tag;
  bool es_multi_lingual_flag;
  bool main_component_flag;
  uint8_t quality_indicator;
  uint8_t sampling_rate;
  uint32_t language;
  uint32_t language_2;  ///< 0 unless multilingual.
  Bytes text;
};
constexpr auto kAudioComponent = Kind<AudioComponent>(0xC4);

struct DataContent {
  uint16_t data_component_id;
  uint8_t entry_component;
  Bytes selector;
  Bytes component_refs;
  uint32_t language;
  Bytes text;
};
constexpr auto kDataContent = Kind<DataContent>(0xC7);

struct VideoDecodeControl {
  bool still_picture_flag;
  bool sequence_end_code_flag;
  uint8_t video_encode_format;
};
constexpr auto kVideoDecodeControl = Kind<VideoDecodeControl>(0xC8);

struct DataComponent {
  uint16_t data_component_id;
  Bytes additional_info;
};
constexpr auto kDataComponent = Kind<DataComponent>(0xFD);

}  // namespace zvmp::si::isdb
