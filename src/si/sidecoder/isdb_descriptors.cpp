#include "si/sidecoder/isdb_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace isdb {
namespace {

// Networks and broadcasters.

constexpr uint8_t kTerrestrialTelevisionBroadcaster = 1;
constexpr uint8_t kTerrestrialSoundBroadcaster = 2;
constexpr size_t kEmergencyHeadSize = 4;

TsInformation::TransmissionType ReadTransmissionType(BitReader& in) {
  return {.transmission_type_info = in.U8(), .service_ids = ReadCounted(in, in.U8(), ReadU16)};
}

TsInformation ReadTsInformation(BitReader& in) {
  const uint8_t remote_control_key_id = in.U8();
  const size_t length_of_ts_name = in.Bits(6);
  const size_t transmission_type_count = in.Bits(2);
  return {.remote_control_key_id = remote_control_key_id,
          .ts_name = in.Bytes(length_of_ts_name),
          .transmission_types = ReadCounted(in, transmission_type_count, ReadTransmissionType),
          .reserved = in.Rest()};
}

ExtendedBroadcaster::Broadcaster ReadBroadcaster(BitReader& in) {
  return {.original_network_id = in.U16(), .broadcaster_id = in.U8()};
}

ExtendedBroadcaster ReadExtendedBroadcaster(BitReader& in) {
  ExtendedBroadcaster out{.broadcaster_type = in.Bits<uint8_t>(4)};
  in.Skip(4);
  if (out.broadcaster_type == kTerrestrialTelevisionBroadcaster ||
      out.broadcaster_type == kTerrestrialSoundBroadcaster) {
    out.terrestrial_broadcaster_id = in.U16();
    const size_t affiliation_count = in.Bits(4);
    const size_t broadcaster_count = in.Bits(4);
    out.affiliation_ids = in.Bytes(affiliation_count);
    out.broadcasters = ReadCounted(in, broadcaster_count, ReadBroadcaster);
  }
  out.private_data = in.Rest();
  return out;
}

TerrestrialDeliverySystem ReadTerrestrialDeliverySystem(BitReader& in) {
  return {.area_code = in.Bits<uint16_t>(12),
          .guard_interval = in.Bits<uint8_t>(2),
          .transmission_mode = in.Bits<uint8_t>(2),
          .frequencies = ReadLoop(in, ReadU16, sizeof(uint16_t))};
}

// Twelve bits and four reserved ones.
uint16_t ReadTwelveBits(BitReader& in) { return in.U16() >> 4; }

EmergencyInformation ReadEmergencyInformation(BitReader& in) {
  return {.service_id = in.U16(),
          .start_end_flag = in.Flag(),
          .signal_level = in.Flag(),
          .area_codes = ReadInnerLoop(in, in.Skip(6).U8(), ReadTwelveBits, sizeof(uint16_t))};
}

BoardInformation ReadBoardInformation(BitReader& in) { return {.title = ReadBlock(in), .text = ReadBlock(in)}; }

SystemManagement ReadSystemManagement(BitReader& in) {
  return {.system_management_id = in.U16(), .additional_info = in.Rest()};
}

TableDescription ReadTableDescription(BitReader& in) { return {.table_id = in.U8(), .description = ReadBlock(in)}; }

SiParameter ReadSiParameter(BitReader& in) {
  return {.parameter_version = in.U8(), .update_time = in.U16(), .tables = ReadLoop(in, ReadTableDescription)};
}

SiPrimeTs ReadSiPrimeTs(BitReader& in) {
  return {.parameter_version = in.U8(),
          .update_time = in.U16(),
          .network_id = in.U16(),
          .transport_stream_id = in.U16(),
          .tables = ReadLoop(in, ReadTableDescription)};
}

// Services and events.

LogoTransmission ReadLogoTransmission(BitReader& in) {
  LogoTransmission logo{.logo_transmission_type = in.U8()};
  const bool direct = logo.logo_transmission_type == LogoTransmission::kDirect;
  if (direct || logo.logo_transmission_type == LogoTransmission::kIndirect) {
    logo.logo_id = in.Skip(7).Bits<uint16_t>(9);
  } else {
    logo.logo_char = in.Rest();
  }
  if (direct) {
    logo.logo_version = in.Skip(4).Bits<uint16_t>(12);
    logo.download_data_id = in.U16();
  }
  return logo;
}

TargetRegion ReadTargetRegion(BitReader& in) { return {.region_spec_type = in.U8(), .region_spec = in.Rest()}; }

PartialTransportStreamTime ReadPartialTransportStreamTime(BitReader& in) {
  return {.event_version_number = in.U8(),
          .event_start_time = ReadDateTime(in),
          .duration = in.U24(),
          .offset = in.U24(),
          .offset_flag = in.Skip(5).Flag(),
          .other_descriptor_status = in.Flag(),
          .jst_time = ReadIf(in.Flag(), in, ReadDateTime)};
}

Hyperlink ReadHyperlink(BitReader& in) {
  return {.hyper_linkage_type = in.U8(),
          .link_destination_type = in.U8(),
          .selector = ReadBlock(in),
          .private_data = in.Rest()};
}

Series ReadSeries(BitReader& in) {
  return {.series_id = in.U16(),
          .repeat_label = in.Bits<uint8_t>(4),
          .program_pattern = in.Bits<uint8_t>(3),
          .expire_date_valid_flag = in.Flag(),
          .expire_date = in.U16(),
          .episode_number = in.Bits<uint16_t>(12),
          .last_episode_number = in.Bits<uint16_t>(12),
          .series_name = in.Rest()};
}

EventGroup::Event ReadGroupedEvent(BitReader& in) { return {.service_id = in.U16(), .event_id = in.U16()}; }

EventGroup::OtherNetworkEvent ReadOtherNetworkEvent(BitReader& in) {
  return {.original_network_id = in.U16(), .transport_stream_id = in.U16(), .event = ReadGroupedEvent(in)};
}

EventGroup ReadEventGroup(BitReader& in) {
  constexpr uint8_t kRelayToOtherNetwork = 4, kMoveFromOtherNetwork = 5;
  EventGroup group{.group_type = in.Bits<uint8_t>(4), .events = ReadCounted(in, in.Bits(4), ReadGroupedEvent)};
  if (group.group_type == kRelayToOtherNetwork || group.group_type == kMoveFromOtherNetwork)
    group.other_network_events = ReadLoop(in, ReadOtherNetworkEvent);
  group.private_data = in.Rest();
  return group;
}

LdtLinkage::Description ReadLinkedDescription(BitReader& in) {
  return {.description_id = in.U16(), .description_type = in.Skip(4).Bits<uint8_t>(4), .user_defined = in.U8()};
}

LdtLinkage ReadLdtLinkage(BitReader& in) {
  constexpr size_t kDescriptionSize = 4;
  return {.original_service_id = in.U16(),
          .transport_stream_id = in.U16(),
          .original_network_id = in.U16(),
          .descriptions = ReadLoop(in, ReadLinkedDescription, kDescriptionSize)};
}

// Indexes within a programme.

// segmentation_mode and STC_reference_mode.
enum TimeMode { kNoTime, kNormalPlayTime, kRelativeTime, kRelativeTimeWithStc, kJst, kJstWithStc };

uint64_t ReadClockValue(BitReader& in) { return in.Skip(7).Bits64(33); }

BasicLocalEvent ReadBasicLocalEvent(BitReader& in) {
  constexpr size_t kExtensionsSize = 4;
  BasicLocalEvent event{.segmentation_mode = in.Skip(4).Bits<uint8_t>(4)};
  BitReader info = in.Sub(in.U8());
  if (event.segmentation_mode == kNormalPlayTime) {
    event.start_time = ReadClockValue(info);
    event.end_time = ReadClockValue(info);
  } else if (event.segmentation_mode > kJstWithStc) {
    event.segmentation_info = info.Rest();
  } else if (event.segmentation_mode != kNoTime) {
    event.start_time = info.U24();
    event.end_time = info.U24();
    if (info.BytesLeft() == kExtensionsSize) {
      event.start_time_extension = ReadTwelveBits(info);
      event.end_time_extension = ReadTwelveBits(info);
    }
  }
  if (!info.Ok()) in.Fail();
  event.component_tags = in.Rest();
  return event;
}

Reference::Node ReadReferenceNode(BitReader& in) {
  return {.reference_node_id = in.U16(), .reference_number = in.U8(), .last_reference_number = in.U8()};
}

Reference ReadReference(BitReader& in) {
  constexpr size_t kNodeSize = 4;
  return {.information_provider_id = in.U16(),
          .event_relation_id = in.U16(),
          .nodes = ReadLoop(in, ReadReferenceNode, kNodeSize)};
}

StcReference::ExternalEvent ReadExternalEvent(BitReader& in) {
  return {.event_id = in.U16(), .service_id = in.U16(), .network_id = in.U16()};
}

StcReference ReadStcReference(BitReader& in) {
  const bool external_event_flag = in.Skip(3).Flag();
  StcReference reference{.stc_reference_mode = in.Bits<uint8_t>(4),
                         .external_event = ReadIf(external_event_flag, in, ReadExternalEvent)};
  switch (reference.stc_reference_mode) {
    case kNoTime: break;
    case kNormalPlayTime:
      reference.time_reference = ReadClockValue(in);
      reference.stc_reference = ReadClockValue(in);
      break;
    case kRelativeTimeWithStc:
    case kJstWithStc:
      reference.time_reference = in.U24();
      reference.time_reference_extension = ReadTwelveBits(in);
      reference.stc_reference = ReadClockValue(in);
      break;
    default: reference.reserved = in.Rest();
  }
  return reference;
}

// Components.

AudioComponent ReadAudioComponent(BitReader& in) {
  AudioComponent audio{.stream_content = in.Skip(4).Bits<uint8_t>(4),
                       .component_type = in.U8(),
                       .component_tag = in.U8(),
                       .stream_type = in.U8(),
                       .simulcast_group_tag = in.U8(),
                       .es_multi_lingual_flag = in.Flag(),
                       .main_component_flag = in.Flag(),
                       .quality_indicator = in.Bits<uint8_t>(2),
                       .sampling_rate = in.Bits<uint8_t>(3),
                       .language = in.Skip(1).U24()};
  if (audio.es_multi_lingual_flag) audio.language_2 = in.U24();
  audio.text = in.Rest();
  return audio;
}

DataContent ReadDataContent(BitReader& in) {
  return {.data_component_id = in.U16(),
          .entry_component = in.U8(),
          .selector = ReadBlock(in),
          .component_refs = ReadBlock(in),
          .language = in.U24(),
          .text = ReadBlock(in)};
}

VideoDecodeControl ReadVideoDecodeControl(BitReader& in) {
  return {.still_picture_flag = in.Flag(),
          .sequence_end_code_flag = in.Flag(),
          .video_encode_format = in.Bits<uint8_t>(4)};
}

DataComponent ReadDataComponent(BitReader& in) {
  return {.data_component_id = in.U16(), .additional_info = in.Rest()};
}

HierarchicalTransmission ReadHierarchicalTransmission(BitReader& in) {
  return {.quality_level = in.Skip(7).Flag(), .reference_pid = ReadPid(in)};
}

ComponentGroup::CaUnit ReadCaUnit(BitReader& in) {
  return {.ca_unit_id = in.Bits<uint8_t>(4), .component_tags = in.Bytes(in.Bits(4))};
}

ComponentGroup ReadComponentGroup(BitReader& in) {
  const auto component_group_type = in.Bits<uint8_t>(3);
  const bool total_bit_rate_flag = in.Flag();
  const auto read_group = [&](BitReader& group) -> ComponentGroup::Group {
    return {.component_group_id = group.Bits<uint8_t>(4),
            .ca_units = ReadCounted(group, group.Bits(4), ReadCaUnit),
            .total_bit_rate = ReadIf(total_bit_rate_flag, group, ReadU8),
            .text = ReadBlock(group)};
  };
  return {.component_group_type = component_group_type, .groups = ReadCounted(in, in.Bits(4), read_group)};
}

// Rights.

DigitalCopyControl::Control ReadCopyControl(BitReader& in) {
  const auto digital_recording_control_data = in.Bits<uint8_t>(2);
  const bool maximum_bitrate_flag = in.Flag();
  return {.digital_recording_control_data = digital_recording_control_data,
          .copy_control_type = in.Skip(1).Bits<uint8_t>(2),
          .aps_control_data = in.Bits<uint8_t>(2),
          .maximum_bitrate = ReadIf(maximum_bitrate_flag, in, ReadU8)};
}

DigitalCopyControl::Component ReadComponentCopyControl(BitReader& in) {
  return {.component_tag = in.U8(), .control = ReadCopyControl(in)};
}

DigitalCopyControl ReadDigitalCopyControl(BitReader& in) {
  constexpr uint8_t kProtectedOutput = 1;
  // The flag stands where a component's control has a reserved bit.
  const bool component_control_flag = BitReader(in).Skip(3).Flag();
  DigitalCopyControl copy{.control = ReadCopyControl(in)};
  if (copy.control.copy_control_type != kProtectedOutput) copy.control.aps_control_data = 0;
  if (component_control_flag) copy.components = ReadInnerLoop(in, in.U8(), ReadComponentCopyControl);
  return copy;
}

ContentAvailability ReadContentAvailability(BitReader& in) {
  return {.copy_restriction_mode = in.Skip(1).Flag(),
          .image_constraint_token = in.Flag(),
          .retention_mode = in.Flag(),
          .retention_state = in.Bits<uint8_t>(3),
          .encryption_mode = in.Flag(),
          .reserved = in.Rest()};
}

}  // namespace
}  // namespace isdb

using namespace isdb;

constinit const SiDescriptorRegistry kIsdbRegistry = {
    Row<ReadHierarchicalTransmission>(kHierarchicalTransmission),
    Row<ReadDigitalCopyControl>(kDigitalCopyControl),
    Row<ReadPartialTransportStreamTime>(kPartialTransportStreamTime),
    Row<ReadAudioComponent>(kAudioComponent),
    Row<ReadHyperlink>(kHyperlink),
    Row<ReadTargetRegion>(kTargetRegion),
    Row<ReadDataContent>(kDataContent),
    Row<ReadVideoDecodeControl>(kVideoDecodeControl),
    Row<ReadNothing>(kDownloadContent),
    Row<ReadTsInformation>(kTsInformation),
    Row<ReadExtendedBroadcaster>(kExtendedBroadcaster),
    Row<ReadLogoTransmission>(kLogoTransmission),
    Row<ReadBasicLocalEvent>(kBasicLocalEvent),
    Row<ReadReference>(kReference),
    Row<ReadStcReference>(kStcReference),
    Row<ReadSeries>(kSeries),
    Row<ReadEventGroup>(kEventGroup),
    Row<ReadSiParameter>(kSiParameter),
    Row<ReadRest>(kBroadcasterName),
    Row<ReadComponentGroup>(kComponentGroup),
    Row<ReadSiPrimeTs>(kSiPrimeTs),
    Row<ReadBoardInformation>(kBoardInformation),
    Row<ReadLdtLinkage>(kLdtLinkage),
    Row<ReadContentAvailability>(kContentAvailability),
    Row<ReadRest>(kCarouselCompatibleComposite),
    Row<ReadConditionalAccess>(kConditionalPlayback),
    Row<ReadTerrestrialDeliverySystem>(kTerrestrialDeliverySystem),
    Row<Loop<ReadU16, sizeof(uint16_t)>>(kPartialReception),
    Row<Loop<ReadEmergencyInformation, kEmergencyHeadSize>>(kEmergencyInformation),
    Row<ReadDataComponent>(kDataComponent),
    Row<ReadSystemManagement>(kSystemManagement),
};

}  // namespace zvmp::si
