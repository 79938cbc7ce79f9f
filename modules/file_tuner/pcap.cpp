/*
 * Turns the bytes of a capture into a list of UDP payloads, with their destinations and times.
 * ParsePcap settles byte order and link type from the file header, then walks the records one by
 * one. Ethernet frames first lose their link header, and DatagramOf then checks the IPv4 and UDP
 * headers. Slice and BigEndian stop at the end of the data, so a field may be read before it is
 * known to be there.
 */
#include "file_tuner/pcap.h"

#include <algorithm>

namespace zvmp::file_tuner {
namespace {

using std::chrono::microseconds;

constexpr uint32_t kMicrosecondMagic = 0xA1B2C3D4;
constexpr uint32_t kNanosecondMagic = 0xA1B23C4D;
constexpr size_t kFileHeaderSize = 24;
constexpr size_t kRecordHeaderSize = 16;

constexpr uint32_t kLinkEthernet = 1;
constexpr uint32_t kLinkRawIp = 101;
constexpr uint32_t kLinkIpv4 = 228;

constexpr size_t kMacAddressesSize = 12;
constexpr size_t kVlanTagSize = 4;
constexpr uint32_t kEtherTypeIpv4 = 0x0800;
constexpr uint32_t kEtherTypeVlan = 0x8100;

constexpr size_t kIpHeaderSize = 20;
// The "more fragments" bit and the 13 bits of the fragment offset. The "don't fragment" bit,
// 0x4000, stays out, since whole packets may carry it.
constexpr uint32_t kFragmentBits = 0x3FFF;
constexpr uint32_t kProtocolUdp = 17;
constexpr size_t kUdpHeaderSize = 8;

// What lies beyond the end reads as nothing.
ByteSpan Slice(ByteSpan data, size_t offset, size_t size = SIZE_MAX) {
  const ByteSpan rest = data.subspan(std::min(offset, data.size()));
  return rest.first(std::min(size, rest.size()));
}

uint32_t BigEndian(ByteSpan data, size_t offset, size_t size) {
  uint32_t value = 0;
  for (const uint8_t byte : Slice(data, offset, size)) value = value << 8 | byte;
  return value;
}

ByteSpan IpPacketOfEthernet(ByteSpan frame) {
  // With one VLAN tag the type moves from byte 12 to byte 16, and the packet from 14 to 18. Beyond
  // the end the type reads as 0, which ends the loop.
  size_t at = kMacAddressesSize;
  while (BigEndian(frame, at, 2) == kEtherTypeVlan) at += kVlanTagSize;
  return BigEndian(frame, at, 2) == kEtherTypeIpv4 ? Slice(frame, at + 2) : ByteSpan();
}

// RFC 791 and RFC 768.
std::optional<CapturedDatagram> DatagramOf(ByteSpan ip, microseconds time) {
  if (ip.size() < kIpHeaderSize || ip[0] >> 4 != 4) return std::nullopt;
  const size_t header_size = (ip[0] & 0x0Fu) * 4;
  if (header_size < kIpHeaderSize || (BigEndian(ip, 6, 2) & kFragmentBits) != 0 || ip[9] != kProtocolUdp) {
    return std::nullopt;
  }
  const ByteSpan udp = Slice(ip, header_size);
  const size_t length = BigEndian(udp, 4, 2);
  // The UDP length decides and not the end of the frame, because Ethernet pads short frames: a
  // length of 12 gives 4 bytes of payload, whatever follows.
  if (length < kUdpHeaderSize || length > udp.size()) return std::nullopt;
  return CapturedDatagram{time, BigEndian(ip, 16, 4), static_cast<uint16_t>(BigEndian(udp, 2, 2)),
                          ToBytes(udp.first(length).subspan(kUdpHeaderSize))};
}

}  // namespace

std::optional<std::vector<CapturedDatagram>> ParsePcap(ByteSpan file) {
  // Both magic numbers begin with A1, so that byte comes first only in a big-endian file.
  const bool big_endian = BigEndian(file, 0, 1) == kMicrosecondMagic >> 24;
  const auto word = [&](ByteSpan header, size_t offset) {
    const uint32_t value = BigEndian(header, offset, 4);
    return big_endian ? value : __builtin_bswap32(value);
  };
  const uint32_t magic = word(file, 0);
  const uint32_t link = word(file, 20) & 0xFFFF;
  if (file.size() < kFileHeaderSize || (magic != kMicrosecondMagic && magic != kNanosecondMagic) ||
      (link != kLinkEthernet && link != kLinkRawIp && link != kLinkIpv4)) {
    return std::nullopt;
  }

  std::vector<CapturedDatagram> datagrams;
  microseconds first = {};
  for (ByteSpan rest = Slice(file, kFileHeaderSize); rest.size() >= kRecordHeaderSize;) {
    const microseconds time =
        std::chrono::seconds(word(rest, 0)) + microseconds(word(rest, 4) / (magic == kNanosecondMagic ? 1000 : 1));
    const ByteSpan frame = Slice(rest, kRecordHeaderSize, word(rest, 8));
    // Moves on by at least the record header, so the loop ends even when records are empty.
    rest = Slice(rest, kRecordHeaderSize + frame.size());
    // Moves along until a datagram has been kept, so that the first one kept has time 0.
    if (datagrams.empty()) first = time;
    // A time that runs backwards is held: records at 0, 5 and 3 ms come out as 0, 5 and 5 ms.
    const microseconds since = std::max(time - first, datagrams.empty() ? microseconds() : datagrams.back().time);
    if (auto datagram = DatagramOf(link == kLinkEthernet ? IpPacketOfEthernet(frame) : frame, since)) {
      datagrams.push_back(std::move(*datagram));
    }
  }
  return datagrams;
}

}  // namespace zvmp::file_tuner
