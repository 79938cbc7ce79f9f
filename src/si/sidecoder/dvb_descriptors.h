// The descriptors of EN 300 468, 6.2 and its annexes. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/section.h"

namespace zvmp::si::dvb {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kDvbDescriptors | tag};
}

/// Names a service anywhere. Descriptors send the first two in either order.
struct ServiceReference {
  uint16_t original_network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
};

// Delivery systems. Satellite and cable give frequencies, positions and symbol rates in BCD.

struct SatelliteDeliverySystem {
  uint32_t frequency;
  uint16_t orbital_position;
  bool west_east_flag;
  uint8_t polarization;
  uint8_t roll_off;  ///< 0 unless the system is DVB-S2.
  bool modulation_system;
  uint8_t modulation_type;
  uint32_t symbol_rate;
  uint8_t fec_inner;
};
constexpr auto kSatelliteDeliverySystem = Kind<SatelliteDeliverySystem>(0x43);

struct S2SatelliteDeliverySystem {
  bool backwards_compatibility_indicator;
  std::optional<uint32_t> scrambling_sequence_index;
  std::optional<uint8_t> input_stream_identifier;
};
constexpr auto kS2SatelliteDeliverySystem = Kind<S2SatelliteDeliverySystem>(0x79);

struct CableDeliverySystem {
  uint32_t frequency;
  uint8_t fec_outer;
  uint8_t modulation;
  uint32_t symbol_rate;
  uint8_t fec_inner;
};
constexpr auto kCableDeliverySystem = Kind<CableDeliverySystem>(0x44);

struct TerrestrialDeliverySystem {
  uint32_t centre_frequency;  ///< In units of 10 Hz.
  uint8_t bandwidth;
  bool priority;
  bool time_slicing_indicator;
  bool mpe_fec_indicator;
  uint8_t constellation;
  uint8_t hierarchy_information;
  uint8_t code_rate_hp_stream;
  uint8_t code_rate_lp_stream;
  uint8_t guard_interval;
  uint8_t transmission_mode;
  bool other_frequency_flag;
};
constexpr auto kTerrestrialDeliverySystem = Kind<TerrestrialDeliverySystem>(0x5A);

struct FrequencyList {
  uint8_t coding_type;
  std::vector<uint32_t> centre_frequencies;
};
constexpr auto kFrequencyList = Kind<FrequencyList>(0x62);

struct Cell {
  struct Area {
    uint16_t latitude;
    uint16_t longitude;
    uint16_t extent_of_latitude;
    uint16_t extent_of_longitude;
  };
  struct Subcell {
    uint8_t cell_id_extension;
    Area area;
  };
  uint16_t cell_id;
  Area area;
  std::vector<Subcell> subcells;
};
constexpr auto kCellList = Kind<std::vector<Cell>>(0x6C);

struct CellFrequencyLink {
  struct Subcell {
    uint8_t cell_id_extension;
    uint32_t transposer_frequency;
  };
  uint16_t cell_id;
  uint32_t frequency;
  std::vector<Subcell> subcells;
};
constexpr auto kCellFrequencyLink = Kind<std::vector<CellFrequencyLink>>(0x6D);

/// EN 301 192, 9.5.
struct TimeSliceFecIdentifier {
  bool time_slicing;
  uint8_t mpe_fec;
  uint8_t frame_size;
  uint8_t max_burst_duration;
  uint8_t max_average_rate;
  uint8_t time_slice_fec_id;
};
constexpr auto kTimeSliceFecIdentifier = Kind<TimeSliceFecIdentifier>(0x77);

// Networks and bouquets.

constexpr auto kNetworkName = Kind<Bytes>(0x40);
constexpr auto kBouquetName = Kind<Bytes>(0x47);
constexpr auto kMultilingualNetworkName = Kind<std::vector<LanguageText>>(0x5B);
constexpr auto kMultilingualBouquetName = Kind<std::vector<LanguageText>>(0x5C);

struct ServiceListEntry {
  uint16_t service_id;
  uint8_t service_type;
};
constexpr auto kServiceList = Kind<std::vector<ServiceListEntry>>(0x41);

/// Each type has its own fields, and leaves the others empty.
struct Linkage {
  enum Type : uint8_t {
    kMobileHandOver = 0x08,
    kSoftwareUpdate = 0x09,
    kSoftwareUpdateTable = 0x0A,
    kIpMacNotification = 0x0B,
    kIpMacNotificationTable = 0x0C,
  };
  struct HandOver {
    uint8_t hand_over_type;
    bool origin_type;
    std::optional<uint16_t> network_id;
    std::optional<uint16_t> initial_service_id;
  };
  struct Oui {
    uint32_t oui;
    Bytes selector;
  };
  struct Platform {
    uint32_t platform_id;
    std::vector<LanguageText> names;
  };
  ServiceReference service;
  uint8_t linkage_type;
  std::optional<HandOver> hand_over;
  std::vector<Oui> ouis;
  std::vector<Platform> platforms;
  std::optional<uint8_t> table_type;
  std::optional<uint16_t> bouquet_id;
  Bytes private_data;
};
constexpr auto kLinkage = Kind<Linkage>(0x4A);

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

struct MultilingualServiceName {
  uint32_t language;
  Bytes provider_name;
  Bytes service_name;
};
constexpr auto kMultilingualServiceName = Kind<std::vector<MultilingualServiceName>>(0x5D);

struct CountryAvailability {
  bool available;
  std::vector<uint32_t> country_codes;
};
constexpr auto kCountryAvailability = Kind<CountryAvailability>(0x49);

struct ServiceAvailability {
  bool available;
  std::vector<uint16_t> cell_ids;
};
constexpr auto kServiceAvailability = Kind<ServiceAvailability>(0x72);

constexpr auto kNvodReference = Kind<std::vector<ServiceReference>>(0x4B);
constexpr auto kTimeShiftedService = Kind<uint16_t>(0x4C);  ///< reference_service_id
constexpr auto kServiceMove = Kind<ServiceReference>(0x60);
constexpr auto kServiceIdentifier = Kind<NoFields>(0x71);

struct Mosaic {
  struct LogicalCell {
    uint8_t logical_cell_id;
    uint8_t presentation_info;
    Bytes elementary_cell_ids;
    uint8_t cell_linkage_info;
    std::optional<uint16_t> bouquet_id;
    std::optional<ServiceReference> service;
    std::optional<uint16_t> event_id;
  };
  bool mosaic_entry_point;
  uint8_t number_of_horizontal_elementary_cells;
  uint8_t number_of_vertical_elementary_cells;
  std::vector<LogicalCell> cells;
};
constexpr auto kMosaic = Kind<Mosaic>(0x51);

struct Telephone {
  bool foreign_availability;
  uint8_t connection_type;
  Bytes country_prefix;
  Bytes international_area_code;
  Bytes operator_code;
  Bytes national_area_code;
  Bytes core_number;
};
constexpr auto kTelephone = Kind<Telephone>(0x57);

struct AnnouncementSupport {
  struct Announcement {
    uint8_t announcement_type;
    uint8_t reference_type;
    std::optional<ServiceReference> service;
    std::optional<uint8_t> component_tag;
  };
  uint16_t announcement_support_indicator;
  std::vector<Announcement> announcements;
};
constexpr auto kAnnouncementSupport = Kind<AnnouncementSupport>(0x6E);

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

/// These two as spans of the descriptor, for a reader that decodes the texts at once. Each is read, and refused,
/// as `SiParseDescriptor` reads that kind in a table that admits DVB descriptors.
struct ShortEventText {
  uint32_t language;
  ByteSpan name;
  ByteSpan text;
};
struct ExtendedEventText {
  uint8_t descriptor_number;
  uint8_t last_descriptor_number;
  uint32_t language;
  ByteSpan items;  ///< Checked, and left as sent.
  ByteSpan text;
};
/// Nothing when the descriptor with which `bytes` begin is of another kind or malformed.
std::optional<ShortEventText> ViewShortEvent(ByteSpan bytes);
std::optional<ExtendedEventText> ViewExtendedEvent(ByteSpan bytes);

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

/// These two straight into their records, for a reader of many events: as `SiParseDescriptor` reads them in a table
/// that admits DVB descriptors, nothing when the descriptor with which `bytes` begin is another's or malformed.
std::optional<std::vector<Content>> ReadContentDescriptor(ByteSpan bytes);
std::optional<std::vector<ParentalRating>> ReadParentalRatingDescriptor(ByteSpan bytes);

struct TimeShiftedEvent {
  uint16_t reference_service_id;
  uint16_t reference_event_id;
};
constexpr auto kTimeShiftedEvent = Kind<TimeShiftedEvent>(0x4F);

struct ShortSmoothingBuffer {
  uint8_t size;
  uint8_t leak_rate;
  Bytes reserved;
};
constexpr auto kShortSmoothingBuffer = Kind<ShortSmoothingBuffer>(0x61);

constexpr auto kPdc = Kind<uint32_t>(0x69);  ///< programme_identification_label

// TV-Anytime (TS 102 323).

constexpr auto kDefaultAuthority = Kind<Bytes>(0x73);
constexpr auto kRelatedContent = Kind<NoFields>(0x74);

struct TvaId {
  uint16_t tva_id;
  uint8_t running_status;
};
constexpr auto kTvaId = Kind<std::vector<TvaId>>(0x75);

struct ContentIdentifier {
  uint8_t crid_type;
  uint8_t crid_location;
  std::optional<Bytes> crid;
  std::optional<uint16_t> crid_ref;
};
constexpr auto kContentIdentifier = Kind<std::vector<ContentIdentifier>>(0x76);

// Components.

struct Component {
  uint8_t stream_content;
  uint8_t component_type;
  uint8_t component_tag;
  uint32_t language;
  Bytes text;
};
constexpr auto kComponent = Kind<Component>(0x50);

struct MultilingualComponent {
  uint8_t component_tag;
  std::vector<LanguageText> texts;
};
constexpr auto kMultilingualComponent = Kind<MultilingualComponent>(0x5E);

constexpr auto kStreamIdentifier = Kind<uint8_t>(0x52);  ///< component_tag

struct Teletext {
  uint32_t language;
  uint8_t teletext_type;
  uint8_t magazine_number;
  uint8_t page_number;
};
constexpr auto kTeletext = Kind<std::vector<Teletext>>(0x56);
constexpr auto kVbiTeletext = Kind<std::vector<Teletext>>(0x46);

struct VbiData {
  struct Line {
    bool field_parity;
    uint8_t line_offset;
  };
  uint8_t data_service_id;
  std::vector<Line> lines;
  Bytes reserved;  ///< In place of the lines, for a service that the standard does not define.
};
constexpr auto kVbiData = Kind<std::vector<VbiData>>(0x45);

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

struct Dts {
  uint8_t sample_rate_code;
  uint8_t bit_rate_code;
  uint8_t nblks;
  uint16_t fsize;
  uint8_t surround_mode;
  bool lfe_flag;
  uint8_t extended_surround_flag;
  Bytes additional_info;
};
constexpr auto kDts = Kind<Dts>(0x7B);

struct Aac {
  uint8_t profile_and_level;
  std::optional<uint8_t> aac_type;
  Bytes additional_info;
};
constexpr auto kAac = Kind<Aac>(0x7C);

constexpr auto kAncillaryData = Kind<uint8_t>(0x6B);        ///< ancillary_data_identifier
constexpr auto kAdaptationFieldData = Kind<uint8_t>(0x70);  ///< adaptation_field_data_identifier

// Data broadcasting.

struct DataBroadcast {
  uint16_t data_broadcast_id;
  uint8_t component_tag;
  Bytes selector;
  uint32_t language;
  Bytes text;
};
constexpr auto kDataBroadcast = Kind<DataBroadcast>(0x64);

struct DataBroadcastId {
  struct Platform {
    uint32_t platform_id;
    uint8_t action_type;
    bool int_versioning_flag;
    uint8_t int_version;
  };
  uint16_t data_broadcast_id;
  std::vector<Platform> platforms;  ///< Of IP/MAC notification.
  Bytes id_selector;                ///< Whatever else follows the id.
};
constexpr auto kDataBroadcastId = Kind<DataBroadcastId>(0x66);

struct ApplicationSignalling {
  uint16_t application_type;  ///< With the reserved bit before it.
  uint8_t ait_version_number;
};
constexpr auto kApplicationSignalling = Kind<std::vector<ApplicationSignalling>>(0x6F);

// Conditional access.

constexpr auto kCaIdentifier = Kind<std::vector<uint16_t>>(0x53);  ///< CA_system_id
constexpr auto kScrambling = Kind<uint8_t>(0x65);                  ///< scrambling_mode

struct EcmRepetitionRate {
  uint16_t ca_system_id;
  uint16_t ecm_repetition_rate;
  Bytes private_data;
};
constexpr auto kEcmRepetitionRate = Kind<EcmRepetitionRate>(0x78);

// The stream as a whole, and the descriptor loops themselves.

struct PartialTransportStream {
  uint32_t peak_rate;
  uint32_t minimum_overall_smoothing_rate;
  uint16_t maximum_overall_smoothing_buffer;
};
constexpr auto kPartialTransportStream = Kind<PartialTransportStream>(0x63);

constexpr auto kTransportStream = Kind<Bytes>(0x67);
constexpr auto kDsng = Kind<Bytes>(0x68);
constexpr auto kStuffing = Kind<Bytes>(0x42);
constexpr auto kPrivateDataSpecifier = Kind<uint32_t>(0x5F);

struct Extension {
  uint8_t descriptor_tag_extension;
  Bytes selector;
};
constexpr auto kExtension = Kind<Extension>(0x7F);

}  // namespace zvmp::si::dvb
