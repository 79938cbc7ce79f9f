/*
 * Turns files into timed FLUTE datagrams. Round sends the delivery table as object 0 and then each
 * file; Packets cuts every object into blocks and symbols, and AlcPacket puts the header before
 * each symbol. InterleavedRound merges the rounds of several channels and sets the times. The
 * channels are not changed, so a round can be made again.
 */
#include "broadcast/flute.h"

#include <algorithm>

#include "broadcast/esg_container.h"

namespace zvmp::broadcast {
namespace {

constexpr uint8_t kSmallBlockSystematic = 129;
constexpr uint16_t kSymbolsPerBlock = 64;

// Called once for the length in the table and again for the packets, so equal content must pack to
// equal bytes.
Bytes AsSent(const FluteFile& file) { return file.gzip ? Gzip(file.content) : file.content; }

}  // namespace

Bytes AlcPacket(const AlcFields& fields, ByteSpan payload) {
  const bool systematic = fields.fec_encoding_id == kSmallBlockSystematic;
  BitWriter extensions;
  // One 32-bit word, in which the instance has 20 bits.
  if (fields.fdt_instance_id) extensions.U8(192).Bits(4, 1).Bits(20, *fields.fdt_instance_id);
  if (fields.transfer_length) {
    extensions.U8(64).U8(4).Bits(48, *fields.transfer_length).U16(0).U16(fields.symbol_length);
    // Completes the four words announced by the second byte above. Scheme 129 reads two 16-bit
    // limits of 64 here, while scheme 0 reads a single 32-bit one.
    extensions.U16(systematic ? kSymbolsPerBlock : 0).U16(kSymbolsPerBlock);
  }

  BitWriter out;
  out.Bits(4, 1).Bits(4, 0).Flag(true).Bits(2, 1).Bits(5, 0);  // Version 1, with a TSI and a TOI of 32 bits.
  // The header length is in 32-bit words, four of them fixed. A table packet from Packets has 4 +
  // 1 + 4 = 9, a file packet 8.
  out.U8(4 + extensions.Size() / 4).U8(fields.fec_encoding_id);
  out.U32(0).U32(1).U32(fields.toi).Append(extensions.Take());
  // The receiver tells the two layouts, eight bytes or four with the symbol number, apart by the
  // scheme in the header.
  systematic ? out.U32(fields.block).U16(fields.block_length) : out.U16(fields.block);
  return out.U16(fields.symbol).Append(payload).Take();
}

std::string FluteChannel::FdtText() const {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FDT-Instance";
  const auto attribute = [&](const std::string& name, const std::string& value) {
    // An empty value drops the attribute, which is how the optional ones below are left out.
    if (!value.empty()) text += ' ' + name + "=\"" + XmlEscaped(value) + '"';
  };
  attribute("Expires", std::to_string(UINT32_MAX));
  attribute("FullFDT", full_fdt ? "true" : "");
  text += ">\n";
  for (const FluteFile& file : files) {
    text += "  <File";
    attribute("TOI", std::to_string(file.toi));
    attribute("Content-Location", file.location);
    attribute("Content-Type", file.content_type);
    attribute("Content-Length", std::to_string(file.content.size()));
    attribute("Transfer-Length", file.gzip ? std::to_string(AsSent(file).size()) : "");
    attribute("Content-Encoding", file.gzip ? "gzip" : "");
    attribute("Version-ID-Length", file.version_id_length != 0 ? std::to_string(file.version_id_length) : "");
    text += "/>\n";
  }
  return text + "</FDT-Instance>\n";
}

std::vector<Datagram> FluteChannel::Packets(uint32_t toi, ByteSpan object) const {
  AlcFields fields{.toi = toi,
                   .transfer_length = object.size(),
                   .symbol_length = symbol_length,
                   .fec_encoding_id = fec_encoding_id};
  if (toi == 0) fields.fdt_instance_id = fdt_instance_id;

  // RFC 3926, 5.1.2.3: blocks as equal as can be, the longer ones first.
  const size_t symbols = std::max<size_t>(1, (object.size() + symbol_length - 1) / symbol_length);
  // 133,000 bytes in symbols of 1024 make 130 symbols and 3 blocks, of 44, 43 and 43. An empty
  // object still counts as one symbol, so it gets one packet without payload.
  const size_t blocks = (symbols + kSymbolsPerBlock - 1) / kSymbolsPerBlock;
  std::vector<Datagram> packets;
  // NOLINTNEXTLINE(bugprone-too-small-loop-variable): the block number has 16 bits, and our objects need far fewer.
  for (; fields.block < blocks; ++fields.block) {
    fields.block_length = static_cast<uint16_t>(symbols / blocks + (fields.block < symbols % blocks));
    for (fields.symbol = 0; fields.symbol < fields.block_length; ++fields.symbol) {
      // The object shrinks by what was sent, so only the final symbol can be short.
      const ByteSpan payload = object.first(std::min<size_t>(symbol_length, object.size()));
      packets.push_back({address, AlcPacket(fields, payload)});
      object = object.subspan(payload.size());
    }
  }
  return packets;
}

std::vector<Datagram> FluteChannel::Round() const {
  std::vector<Datagram> round = Packets(0, TextBytes(FdtText()));
  for (const FluteFile& file : files) std::ranges::move(Packets(file.toi, AsSent(file)), std::back_inserter(round));
  return round;
}

std::vector<Datagram> InterleavedRound(const std::vector<FluteChannel>& channels,
                                       std::chrono::microseconds interval) {
  std::vector<std::vector<Datagram>> rounds;
  size_t longest = 0;
  for (const FluteChannel& channel : channels)
    longest = std::max(longest, rounds.emplace_back(channel.Round()).size());

  std::vector<Datagram> datagrams;
  for (size_t turn = 0; turn < longest; ++turn) {
    for (std::vector<Datagram>& round : rounds) {
      // A channel whose round has ended is passed over without leaving a gap.
      if (turn >= round.size()) continue;
      // Must precede push_back, as the count so far is the slot. Rounds of 3 and 1 packets go out
      // as A, B, A, A at 0, 1, 2 and 3 intervals.
      round[turn].time = static_cast<int64_t>(datagrams.size()) * interval;
      datagrams.push_back(std::move(round[turn]));
    }
  }
  return datagrams;
}

}  // namespace zvmp::broadcast
