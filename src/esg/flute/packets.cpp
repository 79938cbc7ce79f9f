/*
 * Finds the FLUTE payload in a datagram by walking its headers with a bit reader. ParseIpDatagram
 * strips IPv4 or IPv6 and then UDP, and yields the destination and the payload. ParseAlcPacket
 * reads the LCT header, its extensions and the FEC payload ID, and yields the object's number, an
 * ordering key and the data. The fields must be read in their order on the wire, since each read
 * moves the reader on.
 */
#include "esg/flute/packets.h"

namespace zvmp::esg {
namespace {

constexpr unsigned kLctVersion = 1;
constexpr uint8_t kUdpProtocol = 17;
constexpr size_t kUdpHeaderBytes = 8;
constexpr size_t kIpv4HeaderBytes = 20;

constexpr uint8_t kExtFti = 64;
constexpr uint8_t kFirstOneWordExtension = 128;
constexpr uint8_t kExtFdt = 192;

// FEC encoding IDs (RFC 3452, 3695).
constexpr uint8_t kCompactNoCode = 0;
constexpr uint8_t kLargeBlock = 128;
constexpr uint8_t kSmallBlockSystematic = 129;
constexpr uint8_t kCompactFec = 130;

std::optional<UdpDatagram> ReadUdp(BitReader in, const IpAddressRecord& address) {
  const uint16_t port = in.Skip(16).U16();
  const size_t length = in.U16();
  // The length counts the header as well: 108 means 100 bytes of payload. Below 8 the subtraction
  // would wrap.
  if (length < kUdpHeaderBytes) return std::nullopt;
  const ByteSpan payload = in.Skip(16).Span(length - kUdpHeaderBytes);
  return in.Ok() ? std::optional(UdpDatagram{{address, port}, payload}) : std::nullopt;
}

// RFC 791, 3.1.
std::optional<UdpDatagram> ReadIpv4(BitReader in) {
  // Counted in 32-bit words: 5 gives the plain 20 bytes, and 6 gives 24, so that 4 bytes of
  // options are skipped before UDP.
  const size_t header_bytes = in.Skip(4).Bits(4) * 4;
  const size_t total_bytes = in.Skip(8).U16();
  const bool is_fragment = in.Skip(16 + 2).Bits(1 + 13) != 0;  // More fragments, or an offset.
  const uint8_t protocol = in.Skip(8).U8();
  const IpAddressRecord address = ReadDestination(in.Skip(16), /*is_ipv6=*/false);
  if (is_fragment || protocol != kUdpProtocol || header_bytes < kIpv4HeaderBytes || total_bytes < header_bytes) {
    return std::nullopt;
  }
  return ReadUdp(in.SkipBytes(header_bytes - kIpv4HeaderBytes).Sub(total_bytes - header_bytes), address);
}

// RFC 2460, 3.
std::optional<UdpDatagram> ReadIpv6(BitReader in) {
  const size_t payload_bytes = in.Skip(32).U16();
  if (in.U8() != kUdpProtocol) return std::nullopt;
  const IpAddressRecord address = ReadDestination(in.Skip(8), /*is_ipv6=*/true);
  return ReadUdp(in.Sub(payload_bytes), address);
}

void ReadHeaderExtensions(BitReader in, AlcPacket& packet) {
  while (!in.AtEnd()) {
    const uint8_t type = in.U8();
    const size_t words = type >= kFirstOneWordExtension ? 1 : in.U8();
    // With 0 words the subtraction below would wrap.
    if (words == 0) return;
    // The length includes the bytes already read: 3 are left of a one-word extension, 14 of a
    // four-word one with a length byte.
    BitReader body = in.Sub(4 * words - (type >= kFirstOneWordExtension ? 1 : 2));
    if (type == kExtFdt && body.Ok() && !packet.fdt_instance_id) packet.fdt_instance_id = body.Skip(4).Bits(20);
    if (type == kExtFti && body.BitsLeft() >= 48 && !packet.transfer_length)
      packet.transfer_length = body.Bits64(48);
  }
}

/// Reads the FEC payload ID, and answers the ordering key of a source symbol.
std::optional<uint64_t> ReadFecPayloadId(BitReader& in, uint8_t fec_encoding_id) {
  if (fec_encoding_id == kCompactNoCode || fec_encoding_id == kCompactFec) return in.U32();
  if (fec_encoding_id == kSmallBlockSystematic) {
    const uint64_t block = in.U32();
    const uint16_t source_symbols = in.U16();
    const uint16_t symbol = in.U16();
    // Symbols numbered from the source count upwards are repair symbols. The key puts the block
    // above the symbol, so block 2, symbol 3 gives 131075 and sorts behind all of block 1.
    if (source_symbols != 0 && symbol >= source_symbols) return std::nullopt;
    return block << 16 | symbol;
  }
  if (fec_encoding_id > kCompactFec) return std::nullopt;
  // Of the other schemes we can take only objects of one packet.
  in.SkipBytes(fec_encoding_id == kLargeBlock ? 8 : 4);
  return 0;
}

}  // namespace

std::optional<UdpDatagram> ParseIpDatagram(ByteSpan datagram) {
  const BitReader in(datagram);
  switch (in.Peek(4)) {
    case 4: return ReadIpv4(in);
    case 6: return ReadIpv6(in);
    default: return std::nullopt;
  }
}

bool IsAlcPacket(ByteSpan datagram) { return BitReader(datagram).Bits(4) == kLctVersion; }

// RFC 3451, 5.1.
std::optional<AlcPacket> ParseAlcPacket(ByteSpan bytes) {
  BitReader in(bytes);
  const unsigned version = in.Bits(4);
  const unsigned congestion_control_bits = 32 * (in.Bits(2) + 1);
  const unsigned tsi_words = in.Skip(2).Bits(1);
  const unsigned toi_words = in.Bits(2);
  const unsigned half_word_bits = 16 * in.Bits(1);
  const unsigned time_words = in.Bits(1) + in.Bits(1);
  const bool close_session = in.Flag();
  const size_t header_bytes = 4 * in.Skip(1).U8();
  const uint8_t codepoint = in.U8();
  // One word and the half word make 48 bits. Two words and the half word make 80, which the 64-bit
  // field cannot hold.
  const unsigned toi_bits = 32 * toi_words + half_word_bits;
  if (version != kLctVersion || close_session || toi_bits > 64) return std::nullopt;

  // The half-word flag lengthens the TSI and the TOI alike, so it counts in the skip too.
  AlcPacket packet{.toi = in.Skip(congestion_control_bits + 32 * tsi_words + half_word_bits).Bits64(toi_bits)};
  in.Skip(32 * time_words);
  if (header_bytes > in.BytePosition()) ReadHeaderExtensions(in.Sub(header_bytes - in.BytePosition()), packet);

  // A second reader goes by the header's stated length, so extensions that were left unread cannot
  // shift the payload.
  BitReader rest(bytes);
  const auto key = ReadFecPayloadId(rest.SkipBytes(header_bytes), codepoint);
  if (!key || !in.Ok() || !rest.Ok()) return std::nullopt;
  packet.ordering_key = *key;
  packet.payload = rest.RestSpan();
  return packet;
}

}  // namespace zvmp::esg
