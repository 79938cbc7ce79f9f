// The descriptors of the IP/MAC notification table (EN 301 192, 8.4.5). See descriptor.h for how they are used.
#pragma once

#include <array>

#include "si/sidecoder/descriptor.h"

namespace zvmp::si::ip_mac {

template <typename Record>
constexpr SiDescriptorKind<Record> Kind(uint8_t tag) {
  return {kIpMacDescriptors | tag};
}

using MacAddress = std::array<uint8_t, 6>;
using Ipv4Address = std::array<uint8_t, 4>;
using Ipv6Address = std::array<uint8_t, 16>;

// The receivers that are meant.

constexpr auto kTargetSmartcard = Kind<IdentifiedBytes>(0x06);  ///< super_CA_system_id
constexpr auto kTargetSerialNumber = Kind<Bytes>(0x08);

template <typename Address>
struct MaskedAddresses {
  Address mask;
  std::vector<Address> addresses;
};
constexpr auto kTargetMacAddress = Kind<MaskedAddresses<MacAddress>>(0x07);
constexpr auto kTargetIpAddress = Kind<MaskedAddresses<Ipv4Address>>(0x09);
constexpr auto kTargetIpv6Address = Kind<MaskedAddresses<Ipv6Address>>(0x0A);

struct MacAddressRange {
  MacAddress low;
  MacAddress high;
};
constexpr auto kTargetMacAddressRange = Kind<std::vector<MacAddressRange>>(0x0E);

template <typename Address>
struct Slash {
  Address address;
  uint8_t prefix_length;
};
constexpr auto kTargetIpSlash = Kind<std::vector<Slash<Ipv4Address>>>(0x0F);
constexpr auto kTargetIpv6Slash = Kind<std::vector<Slash<Ipv6Address>>>(0x11);

template <typename Address>
struct SourceSlash {
  Slash<Address> source;
  Slash<Address> destination;
};
constexpr auto kTargetIpSourceSlash = Kind<std::vector<SourceSlash<Ipv4Address>>>(0x10);
constexpr auto kTargetIpv6SourceSlash = Kind<std::vector<SourceSlash<Ipv6Address>>>(0x12);

// The platform and its streams.

constexpr auto kPlatformName = Kind<LanguageText>(0x0C);
constexpr auto kPlatformProviderName = Kind<LanguageText>(0x0D);

struct StreamLocation {
  uint16_t network_id;
  uint16_t original_network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint8_t component_tag;
};
constexpr auto kStreamLocation = Kind<StreamLocation>(0x13);

constexpr auto kIspAccessMode = Kind<uint8_t>(0x14);

}  // namespace zvmp::si::ip_mac
