// Where a FLUTE channel is sent.
#pragma once

#include <array>
#include <cstdint>

#include "framework/bit_reader.h"

namespace zvmp::esg {

/// A destination address. Sources are never compared, as bare ALC packets have none.
struct IpAddressRecord {
  bool is_ipv6 = false;
  /// An IPv4 address takes the first four.
  std::array<uint8_t, 16> bytes = {};

  auto operator<=>(const IpAddressRecord&) const = default;
};

struct Endpoint {
  IpAddressRecord address;
  uint16_t port = 0;

  auto operator<=>(const Endpoint&) const = default;
};

/// Reads a source and a destination address, as every format here pairs them.
inline IpAddressRecord ReadDestination(BitReader& in, bool is_ipv6) {
  IpAddressRecord address{.is_ipv6 = is_ipv6};
  const size_t size = is_ipv6 ? 16 : 4;
  std::ranges::copy(in.SkipBytes(size).Span(size), address.bytes.begin());
  return address;
}

}  // namespace zvmp::esg
