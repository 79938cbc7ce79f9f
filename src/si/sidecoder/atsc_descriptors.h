// The descriptors of ATSC A/65, 6.9 and A/52, annex A. See descriptor.h for how they are used.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/multiple_string.h"

namespace zvmp::si::atsc {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kAtscDescriptors | tag};
}

constexpr auto kStuffing = Kind<Bytes>(0x80);

/// It may end after full_svc, or after any later field.
struct Ac3Audio {
  uint8_t sample_rate_code;
  uint8_t bsid;
  uint8_t bit_rate_code;
  uint8_t surround_mode;
  uint8_t bsmod;
  uint8_t num_channels;
  bool full_svc;
  std::optional<uint8_t> langcod;
  std::optional<uint8_t> langcod2;  ///< Of dual mono.
  std::optional<uint8_t> mainid;    ///< A main service has this and a priority; an associated one has asvcflags.
  std::optional<uint8_t> priority;
  std::optional<uint8_t> asvcflags;
  bool text_code;  ///< Set for Latin-1, clear for UTF-16.
  Bytes text;
  std::optional<uint32_t> language;
  std::optional<uint32_t> language_2;
  Bytes additional_info;
};
constexpr auto kAc3Audio = Kind<Ac3Audio>(0x81);

struct CaptionService {
  uint32_t language;
  bool digital_cc;
  uint8_t caption_service_number;  ///< With digital_cc.
  bool line21_field;               ///< Without it.
  bool easy_reader;
  bool wide_aspect_ratio;
};
constexpr auto kCaptionService = Kind<std::vector<CaptionService>>(0x86);

struct ContentAdvisory {
  struct Dimension {
    uint8_t rating_dimension;
    uint8_t rating_value;
  };
  uint8_t rating_region;
  std::vector<Dimension> dimensions;
  SiMultipleString description;
};
constexpr auto kContentAdvisory = Kind<std::vector<ContentAdvisory>>(0x87);

constexpr auto kExtendedChannelName = Kind<SiMultipleString>(0xA0);

struct ServiceLocation {
  struct Element {
    uint8_t stream_type;
    uint16_t elementary_pid;
    uint32_t language;
  };
  uint16_t pcr_pid;
  std::vector<Element> elements;
};
constexpr auto kServiceLocation = Kind<ServiceLocation>(0xA1);

struct TimeShiftedService {
  uint16_t time_shift;  ///< Minutes.
  uint16_t major_channel_number;
  uint16_t minor_channel_number;
};
constexpr auto kTimeShiftedService = Kind<std::vector<TimeShiftedService>>(0xA2);

constexpr auto kComponentName = Kind<SiMultipleString>(0xA3);

/// Of a directed channel change.
struct DccRequest {
  uint8_t request_type;
  SiMultipleString text;
};
constexpr auto kDccDepartingRequest = Kind<DccRequest>(0xA8);
constexpr auto kDccArrivingRequest = Kind<DccRequest>(0xA9);

constexpr auto kRedistributionControl = Kind<Bytes>(0xAA);
constexpr auto kGenre = Kind<Bytes>(0xAB);  ///< attribute
constexpr auto kPrivateInformation = Kind<Bytes>(0xAD);

}  // namespace zvmp::si::atsc
