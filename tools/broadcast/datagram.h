// UDP datagrams, and capture files of them.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "broadcast/bit_writer.h"

namespace zvmp::broadcast {

/// An IPv4 destination.
struct UdpAddress {
  std::array<uint8_t, 4> host = {};
  uint16_t port = 0;

  bool operator==(const UdpAddress&) const = default;
};

/// Dotted decimal.
std::string HostText(const UdpAddress& address);

struct Datagram {
  UdpAddress destination;
  Bytes payload;
  /// When it is sent, from the start of the capture.
  std::chrono::microseconds time = {};
};

/// The IPv4 packet, with both checksums and so many words of empty options.
Bytes Ipv4Packet(const Datagram& datagram, unsigned option_words = 0);

/// A classic pcap file of Ethernet frames, in the order given.
Bytes PcapFile(const std::vector<Datagram>& datagrams);

}  // namespace zvmp::broadcast
