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

constexpr auto kBroadcasterName = Kind<Bytes>(0xD8);

struct BoardInformation {
  Bytes title;
  Bytes text;
};
constexpr auto kBoardInformation = Kind<BoardInformation>(0xDB);

struct SystemManagement {
  uint16_t system_management_id;
  Bytes additional_info;
};
constexpr auto kSystemManagement = Kind<SystemManagement>(0xFE);

struct TableDescription {
  uint8_t table_id;
  Bytes description;
};

struct SiParameter {
  uint8_t parameter_version;
  uint16_t update_time;  ///< A Modified Julian Date.
  std::vector<TableDescription> tables;
};
constexpr auto kSiParameter = Kind<SiParameter>(0xD7);

struct SiPrimeTs {
  uint8_t parameter_version;
  uint16_t update_time;
  uint16_t network_id;
  uint16_t transport_stream_id;
  std::vector<TableDescription> tables;
};
constexpr auto kSiPrimeTs = Kind<SiPrimeTs>(0xDA);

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

struct TargetRegion {
  uint8_t region_spec_type;
  Bytes region_spec;
};
constexpr auto kTargetRegion = Kind<TargetRegion>(0xC6);

struct PartialTransportStreamTime {
  uint8_t event_version_number;
  SiDateTime event_start_time;
  uint32_t duration;
  uint32_t offset;
  bool offset_flag;
  bool other_descriptor_status;
  std::optional<SiDateTime> jst_time;
};
constexpr auto kPartialTransportStreamTime = Kind<PartialTransportStreamTime>(0xC3);

struct Hyperlink {
  uint8_t hyper_linkage_type;
  uint8_t link_destination_type;
  Bytes selector;
  Bytes private_data;
};
constexpr auto kHyperlink = Kind<Hyperlink>(0xC5);

struct Series {
  uint16_t series_id;
  uint8_t repeat_label;
  uint8_t program_pattern;
  bool expire_date_valid_flag;
  uint16_t expire_date;  ///< A Modified Julian Date.
  uint16_t episode_number;
  uint16_t last_episode_number;
  Bytes series_name;
};
constexpr auto kSeries = Kind<Series>(0xD5);

struct EventGroup {
  struct Event {
    uint16_t service_id;
    uint16_t event_id;
  };
  struct OtherNetworkEvent {
    uint16_t original_network_id;
    uint16_t transport_stream_id;
    Event event;
  };
  uint8_t group_type;
  std::vector<Event> events;
  std::vector<OtherNetworkEvent> other_network_events;  ///< For a relay to another network, or a move from one.
  Bytes private_data;                                   ///< For the other types.
};
constexpr auto kEventGroup = Kind<EventGroup>(0xD6);

struct LdtLinkage {
  struct Description {
    uint16_t description_id;
    uint8_t description_type;
    uint8_t user_defined;
  };
  uint16_t original_service_id;
  uint16_t transport_stream_id;
  uint16_t original_network_id;
  std::vector<Description> descriptions;
};
constexpr auto kLdtLinkage = Kind<LdtLinkage>(0xDC);

// Indexes within a programme.

struct BasicLocalEvent {
  uint8_t segmentation_mode;
  uint64_t start_time;  ///< Mode 1: normal play time. Modes 2 to 5: hours, minutes and seconds in BCD.
  uint64_t end_time;
  uint16_t start_time_extension;  ///< Milliseconds in BCD.
  uint16_t end_time_extension;
  Bytes segmentation_info;  ///< Of a reserved mode.
  Bytes component_tags;
};
constexpr auto kBasicLocalEvent = Kind<BasicLocalEvent>(0xD0);

struct Reference {
  struct Node {
    uint16_t reference_node_id;
    uint8_t reference_number;
    uint8_t last_reference_number;
  };
  uint16_t information_provider_id;
  uint16_t event_relation_id;
  std::vector<Node> nodes;
};
constexpr auto kReference = Kind<Reference>(0xD1);

struct StcReference {
  struct ExternalEvent {
    uint16_t event_id;
    uint16_t service_id;
    uint16_t network_id;
  };
  uint8_t stc_reference_mode;
  std::optional<ExternalEvent> external_event;
  uint64_t time_reference;  ///< Mode 1: normal play time. Modes 3 and 5: hours, minutes and seconds in BCD.
  uint16_t time_reference_extension;
  uint64_t stc_reference;
  Bytes reserved;  ///< Of a reserved mode.
};
constexpr auto kStcReference = Kind<StcReference>(0xD4);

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

struct HierarchicalTransmission {
  bool quality_level;
  uint16_t reference_pid;
};
constexpr auto kHierarchicalTransmission = Kind<HierarchicalTransmission>(0xC0);

struct ComponentGroup {
  struct CaUnit {
    uint8_t ca_unit_id;
    Bytes component_tags;
  };
  struct Group {
    uint8_t component_group_id;
    std::vector<CaUnit> ca_units;
    std::optional<uint8_t> total_bit_rate;
    Bytes text;
  };
  uint8_t component_group_type;
  std::vector<Group> groups;
};
constexpr auto kComponentGroup = Kind<ComponentGroup>(0xD9);

constexpr auto kDownloadContent = Kind<NoFields>(0xC9);
constexpr auto kCarouselCompatibleComposite = Kind<Bytes>(0xF7);

// Rights.

struct DigitalCopyControl {
  struct Control {
    uint8_t digital_recording_control_data;
    uint8_t copy_control_type;
    uint8_t aps_control_data;
    std::optional<uint8_t> maximum_bitrate;
  };
  struct Component {
    uint8_t component_tag;
    Control control;
  };
  Control control;  ///< Its aps_control_data is 0 unless its copy_control_type is 1.
  std::vector<Component> components;
};
constexpr auto kDigitalCopyControl = Kind<DigitalCopyControl>(0xC1);

struct ContentAvailability {
  bool copy_restriction_mode;
  bool image_constraint_token;
  bool retention_mode;
  uint8_t retention_state;
  bool encryption_mode;
  Bytes reserved;
};
constexpr auto kContentAvailability = Kind<ContentAvailability>(0xDE);

constexpr auto kConditionalPlayback = Kind<ConditionalAccess>(0xF8);

}  // namespace zvmp::si::isdb
