// The descriptors of ISO/IEC 14496-1, 7.2.6, which reach a transport stream inside an IOD_descriptor.
#pragma once

#include <variant>

#include "framework/bit_reader.h"
#include "si/sidecoder/descriptor.h"

namespace zvmp::si {
namespace mpeg4 {

/// The tags that are decoded, each with the type of its body.
enum Tag : uint8_t {
  kObjectDescriptorTag = 0x01,         ///< ObjectDescriptor
  kInitialObjectDescriptorTag = 0x02,  ///< ObjectDescriptor
  kEsDescriptorTag = 0x03,             ///< EsDescriptor
  kDecoderConfigTag = 0x04,            ///< DecoderConfig
  kDecoderSpecificInfoTag = 0x05,      ///< NoFields
  kSlConfigTag = 0x06,                 ///< SlConfig
  kIpiPointerTag = 0x09,               ///< uint16_t: IPI_ES_Id
  kIpmpPointerTag = 0x0A,              ///< uint8_t: IPMP_DescriptorID
  kIpmpTag = 0x0B,                     ///< Ipmp
  kQosTag = 0x0C,                      ///< uint8_t: predefined
  kRegistrationTag = 0x0D,             ///< IdentifiedBytes
  kExtensionProfileLevelTag = 0x13,    ///< ExtensionProfileLevel
  kProfileLevelIndexTag = 0x14,        ///< uint8_t: profileLevelIndicationIndex
  kLanguageTag = 0x43,                 ///< uint32_t: languageCode
};

struct DecoderConfig {
  uint8_t object_type_indication;
  uint8_t stream_type;
  bool up_stream;
  uint32_t buffer_size_db;
  uint32_t max_bitrate;
  uint32_t avg_bitrate;
};

struct SlConfig {
  struct Flags {
    bool use_access_unit_start;
    bool use_access_unit_end;
    bool use_random_access_point;
    bool has_random_access_units_only;
    bool use_padding;
    bool use_time_stamps;
    bool use_idle;
    bool has_duration;
  };
  struct Duration {
    uint32_t time_scale;
    uint16_t access_unit_duration;
    uint16_t composition_unit_duration;
  };
  struct Custom {
    Flags flags;
    uint32_t time_stamp_resolution;
    uint32_t ocr_resolution;
    uint8_t time_stamp_length;
    uint8_t ocr_length;
    uint8_t au_length;
    uint8_t instant_bitrate_length;
    uint8_t degradation_priority_length;
    uint8_t au_seq_num_length;
    uint8_t packet_seq_num_length;
    uint8_t extension;
    std::optional<Duration> duration;
    uint64_t start_decoding_time_stamp;  ///< These two when packets carry no time stamps.
    uint64_t start_composition_time_stamp;
  };
  uint8_t predefined;
  std::optional<Custom> custom;  ///< When predefined is 0.
};

struct EsDescriptor {
  uint16_t es_id;
  uint8_t stream_priority;
  std::optional<uint16_t> depends_on_es_id;
  std::optional<Bytes> url;
  std::optional<uint16_t> ocr_es_id;
  DecoderConfig decoder_config;
  SlConfig sl_config;
};

struct Ipmp {
  uint8_t ipmp_descriptor_id;
  uint16_t ipmps_type;
  Bytes data;  ///< For type 0, a URL.
};

struct ProfileLevels {
  uint8_t object_descriptor;
  uint8_t scene;
  uint8_t audio;
  uint8_t visual;
  uint8_t graphics;
};

struct ExtensionProfileLevel {
  uint8_t profile_level_indication_index;
  ProfileLevels levels;
  uint8_t mpeg_j;
};

/// It has either a URL or sub-descriptors, of which two kinds are kept.
struct ObjectDescriptor {
  uint16_t object_descriptor_id;
  bool include_inline_profile_level_flag;  ///< This and the levels for an initial descriptor only.
  ProfileLevels levels;
  std::optional<Bytes> url;
  std::vector<EsDescriptor> es_descriptors;
  std::vector<Ipmp> ipmp_descriptors;
};

using Body = std::variant<NoFields, ObjectDescriptor, EsDescriptor, DecoderConfig, SlConfig, Ipmp, IdentifiedBytes,
                          ExtensionProfileLevel, uint8_t, uint16_t, uint32_t>;

}  // namespace mpeg4

struct SiMpeg4Descriptor {
  uint8_t tag = 0;
  uint32_t size = 0;
  mpeg4::Body body;  ///< `NoFields` for a tag that is not decoded.
};

/// Reads one descriptor and passes over it. Answers its tag; 0 when its size exceeds the bytes left; and
/// -(size + 1) when its body is malformed, of which the record then has what came before the fault.
int SiParseMpeg4Descriptor(BitReader& in, SiMpeg4Descriptor& descriptor);

}  // namespace zvmp::si
