// The simulated ATSC-M/H guide, which docs/ip-datacast.md describes.
#pragma once

#include "broadcast/esg_container.h"

namespace zvmp::broadcast {

inline constexpr UdpAddress kMobileGuideAddress = {{224, 0, 23, 60}, 4937};
/// ATSC A/153, parts 7 and 8.
inline constexpr uint8_t kMobileVideoPayloadType = 35;
inline constexpr uint8_t kMobileAudioPayloadType = 37;

struct MobileStream {
  UdpAddress address;
  uint32_t clock_rate = 0;
  /// As SDP has it.
  std::string configuration;
};

struct MobileService {
  uint16_t major = 0;
  uint16_t minor = 0;
  std::string name;
  MobileStream video;
  MobileStream audio;
  std::vector<EsgProgram> programs;
};

/// For one multiplex. The texts of several may be joined.
std::string MobileGuideText(unsigned channel, unsigned frequency_khz, const std::vector<MobileService>& services);
/// One round of the carousel, a millisecond apart.
std::vector<Datagram> MobileGuideDatagrams(std::string_view text, size_t part_size = 1024, uint8_t version = 0);

}  // namespace zvmp::broadcast
