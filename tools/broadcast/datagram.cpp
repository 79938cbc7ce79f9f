/*
 * Wraps a payload in UDP and IPv4 headers, and such packets in Ethernet frames of a capture file.
 * Ipv4Packet builds each header twice, first with a zero checksum to compute over and then with
 * the result. PcapFile writes its own headers in little-endian order, while the frames inside stay
 * in network order.
 */
#include "broadcast/datagram.h"

namespace zvmp::broadcast {
namespace {

constexpr std::array<uint8_t, 4> kSource = {192, 0, 2, 1};
constexpr uint8_t kUdp = 17;

// RFC 1071.
uint16_t Checksum(ByteSpan bytes) {
  uint32_t sum = 0;
  // Even positions are the high halves of 16-bit words, so an odd last byte counts as if a zero
  // followed.
  for (size_t i = 0; i < bytes.size(); ++i) sum += i % 2 == 0 ? bytes[i] << 8 : bytes[i];
  while (sum >> 16 != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

BitWriter& LittleEndian(BitWriter& out, std::initializer_list<uint64_t> words) {
  // U32 writes the high byte first, so swapped words come out low byte first: 0xA1B2C3D4 as D4 C3
  // B2 A1.
  for (const uint64_t word : words) out.U32(__builtin_bswap32(static_cast<uint32_t>(word)));
  return out;
}

}  // namespace

std::string HostText(const UdpAddress& address) {
  std::string text;
  for (const uint8_t byte : address.host) text += (text.empty() ? "" : ".") + std::to_string(byte);
  return text;
}

Bytes Ipv4Packet(const Datagram& datagram, unsigned option_words) {
  const auto& host = datagram.destination.host;
  const uint16_t port = datagram.destination.port;
  const size_t udp_length = 8 + datagram.payload.size();
  const auto udp = [&](uint16_t checksum) {
    return BitWriter().U16(port).U16(port).U16(udp_length).U16(checksum).Append(datagram.payload).Take();
  };
  const auto ip = [&](uint16_t checksum) {
    BitWriter out;
    // The header length counts 32-bit words in four bits, so more than 10 option words throw.
    out.Bits(4, 4).Bits(4, 5 + option_words).U8(0).U16(20 + 4 * option_words + udp_length).U32(0);
    return out.U8(64).U8(kUdp).U16(checksum).Append(kSource).Append(host).Append(Bytes(4 * option_words)).Take();
  };
  // The UDP checksum also covers a pseudo-header of both addresses, the protocol and the length,
  // which is not sent.
  const uint16_t sum =
      Checksum(BitWriter().Append(kSource).Append(host).U16(kUdp).U16(udp_length).Append(udp(0)).Take());
  // In UDP a checksum of zero means that there is none, so a computed zero is sent as 0xFFFF.
  return Join({ip(Checksum(ip(0))), udp(sum != 0 ? sum : 0xFFFF)});
}

Bytes PcapFile(const std::vector<Datagram>& datagrams) {
  constexpr uint32_t kMagic = 0xA1B2C3D4;
  constexpr uint32_t kVersion = 2 | 4 << 16;
  constexpr uint32_t kSnapLength = 262144;
  constexpr uint32_t kEthernet = 1;
  BitWriter out;
  LittleEndian(out, {kMagic, kVersion, 0, 0, kSnapLength, kEthernet});
  for (const Datagram& datagram : datagrams) {
    const auto& host = datagram.destination.host;
    BitWriter frame;
    frame.Bits(24, 0x01005E).U8(host[1] & 0x7F).U8(host[2]).U8(host[3]);  // RFC 1112, 6.4.
    frame.Bits(48, 0x02'00'00'00'00'01).U16(0x0800).Append(Ipv4Packet(datagram));
    const auto time = static_cast<uint64_t>(datagram.time.count());
    // The time splits into seconds and microseconds: 2,500,000 becomes 2 and 500,000. Both sizes
    // are read before Take empties the frame.
    LittleEndian(out, {time / 1'000'000, time % 1'000'000, frame.Size(), frame.Size()}).Append(frame.Take());
  }
  return out.Take();
}

}  // namespace zvmp::broadcast
