/*
 * Reads the structures of a container into records, field by field in wire order. Loops over a
 * declared count stop when the reader fails, while the entry table takes its count from the bytes
 * present. The textual strings are views, so the container's bytes must outlive them.
 */
#include "esg/container/structures.h"

#include "esg/ascii.h"
#include "esg/coding.h"

namespace zvmp::esg {
namespace {

void SkipSizedBytes(BitReader& in) { in.SkipBytes(ReadVarInt(in)); }

/// Reads a count and that many items, or as many as there are.
template <typename Item>
uint32_t ForCount(BitReader& in, Item item) {
  // The declared count is returned, even if the data ended sooner.
  const uint32_t count = ReadVarInt(in);
  for (uint32_t i = 0; i < count && in.Ok(); ++i) item();
  return count;
}

EsgBimDecoderInit EsgParseBimDecoderInit(BitReader in) {
  constexpr uint8_t kAdditionalSchemaUpdatesOnly = 0x10;
  constexpr uint8_t kContextPathTable = 0x01;

  ReadVarInt(in);  // SystemsProfileLevelIndication.
  const bool no_advanced_features = in.Skip(3).Flag();
  in.Skip(4);
  // The features come as a sized block, present only when the flag is clear; only its first byte
  // is used.
  const uint8_t features = no_advanced_features ? 0 : in.Sub(ReadVarInt(in)).U8();

  EsgBimDecoderInit init;
  // Replaces the default of two bytes. It stays zero if the early return below is taken.
  if (features & kContextPathTable) init.type_code_bytes = 0;
  if (features & kAdditionalSchemaUpdatesOnly) return init;
  // Only the count is kept, but the schemas must be walked because the fields read next lie behind
  // them.
  init.schema_count = ForCount(in, [&] {
    SkipSizedBytes(in);  // SchemaURI.
    SkipSizedBytes(in);  // LocationHint.
    ForCount(in, [&] {
      SkipSizedBytes(in);  // TypeCodecURI.
      ForCount(in, [&] { ReadVarInt(in); });
    });
  });
  if (features & kContextPathTable) {
    ReadVarInt(in);
    // Converts bits to whole bytes, rounding down: 16 gives 2.
    init.type_code_bytes = ReadVarInt(in) / 8;
  }
  return init;
}

}  // namespace

EsgInitMessage EsgParseInitMessage(ByteSpan structure) {
  constexpr size_t kFixedBimHeaderBytes = 5;
  BitReader in(structure);
  EsgInitMessage message{.encoding_version = in.Bits<EsgEncodingVersion>(8)};
  const bool indexing = in.Flag();
  const size_t decoder_init_ptr = in.Skip(7).U8();
  // Where an optional field moves the decoder init, the pointer says where to.
  const bool moved = indexing || in.Flag();
  if (message.encoding_version == EsgEncodingVersion::kBim) {
    // A fresh reader counts from the structure's start, so how far `in` got does not matter.
    message.bim =
        EsgParseBimDecoderInit(BitReader(structure).SkipBytes(moved ? decoder_init_ptr : kFixedBimHeaderBytes));
  }
  return message;
}

EsgSessionPartition EsgParseSessionPartition(ByteSpan structure) {
  BitReader in(structure);
  std::vector<uint8_t> field_lengths(in.U8());
  const bool overlapping = in.Flag();
  in.Skip(7);
  for (uint8_t& length : field_lengths) length = in.Skip(16 + 16).U8();  // After its identifier and its encoding.
  const size_t stream_count = in.U8();
  const bool is_ipv6 = in.Flag();
  in.Skip(7);

  EsgSessionPartition streams;
  while (streams.size() < stream_count) {
    const EsgIpStreamRecord stream{in.U8(), {ReadDestination(in, is_ipv6), in.U16()}, in.U16()};
    // A stream is stored before its field values are skipped, so it survives if those are cut off.
    if (!in.Ok()) break;
    streams.push_back(stream);
    for (const uint8_t declared : field_lengths) {
      // A declared length of zero means that each value carries its own length in front.
      const size_t length = declared != 0 ? declared : ReadVarInt(in);
      // With a length of 2, overlapping ranges skip four bytes and others two.
      in.SkipBytes(overlapping ? length : 0).SkipBytes(length);  // The start and end values.
    }
  }
  return streams;
}

std::vector<EsgFmiEntry> EsgParseFragmentManagementInfo(ByteSpan structure) {
  constexpr size_t kEntryBytes = 8;
  BitReader in(structure);
  // A structure of 27 bytes gives (27 - 2) / 8 = 3 entries, and the odd byte is ignored.
  std::vector<EsgFmiEntry> entries(in.SkipBytes(2).BytesLeft() / kEntryBytes);
  for (EsgFmiEntry& entry : entries) {
    entry.fragment_type = in.Bits<EsgFmiType>(8);
    entry.data_repository_offset = in.U24();
    entry.fragment_version = in.U8();
    entry.fragment_id = in.U24();
  }
  return entries;
}

std::vector<std::string_view> EsgParseTextualStrings(ByteSpan structure) {
  constexpr size_t kMaxStrings = 513;
  if (structure.empty()) return {};
  // The first byte is one of the byte-wise encodings, or else the repository does without it.
  const uint8_t encoding = structure.front();
  // A declared encoding byte is dropped, while a first byte such as 'h' (0x68) stays as part of
  // the first string.
  const bool declared = encoding <= 1 || encoding == 3;
  if (!declared && (encoding < 0x07 || encoding >= 0xE0)) return {};

  std::string_view rest = AsText(structure.subspan(declared ? 1 : 0));
  std::vector<std::string_view> strings;
  while (strings.size() < kMaxStrings && rest.find('\0') != rest.npos) strings.push_back(TakeField(rest, '\0'));
  // Text after the last zero byte is left out: "a", "b" and an unterminated "c" give two strings.
  return strings;
}

}  // namespace zvmp::esg
