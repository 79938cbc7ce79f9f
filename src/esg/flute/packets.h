// The headers around FLUTE data: IP, UDP and ALC/LCT (RFC 3450, 3451, 3926). No checksum is verified, and nothing
// is copied.
#pragma once

#include <optional>

#include "esg/ip_address.h"

namespace zvmp::esg {

struct UdpDatagram {
  Endpoint destination;
  ByteSpan payload;
};

/// Nothing unless this is a whole, unfragmented UDP datagram in IPv4, or in IPv6 without extension headers.
std::optional<UdpDatagram> ParseIpDatagram(ByteSpan datagram);

/// An LCT header's version stands where IP has its own, so the two can be told apart.
bool IsAlcPacket(ByteSpan datagram);

struct AlcPacket {
  /// 0 is the file delivery table.
  uint64_t toi = 0;
  /// From EXT_FDT and EXT_FTI.
  std::optional<uint32_t> fdt_instance_id;
  std::optional<uint64_t> transfer_length;
  /// Orders the packets of one object; it is no byte offset.
  uint64_t ordering_key = 0;
  ByteSpan payload;
};

/// Nothing for a packet that is malformed, that closes its session, or that holds a repair symbol: there is no FEC
/// decoder.
std::optional<AlcPacket> ParseAlcPacket(ByteSpan packet);

}  // namespace zvmp::esg
