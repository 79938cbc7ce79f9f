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

}  // namespace
}  // namespace isdb

using namespace isdb;

constinit const SiDescriptorRegistry kIsdbRegistry = {
    Row<ReadAudioComponent>(kAudioComponent),
    Row<ReadDataContent>(kDataContent),
    Row<ReadVideoDecodeControl>(kVideoDecodeControl),
    Row<ReadTsInformation>(kTsInformation),
    Row<ReadExtendedBroadcaster>(kExtendedBroadcaster),
    Row<ReadLogoTransmission>(kLogoTransmission),
    Row<ReadTerrestrialDeliverySystem>(kTerrestrialDeliverySystem),
    Row<Loop<ReadU16, sizeof(uint16_t)>>(kPartialReception),
    Row<Loop<ReadEmergencyInformation, kEmergencyHeadSize>>(kEmergencyInformation),
    Row<ReadDataComponent>(kDataComponent),
};

}  // namespace zvmp::si
