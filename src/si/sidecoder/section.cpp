#include "si/sidecoder/section_reader.h"

namespace zvmp::si {
namespace {

void ReadShortHeader(BitReader& in, SiSectionHeader& header) {
  header.table_id = in.U8();
  header.section_syntax_indicator = in.Flag();
  header.private_indicator = in.Flag();
  header.section_length = in.Skip(2).Bits<uint16_t>(12);
}

}  // namespace

int SiParseSectionHeader(ByteSpan section, SiSectionHeader& header) {
  if (section.size() < kLongHeaderSize) return kSiParseFailed;
  BitReader in(section);
  ReadShortHeader(in, header);
  header.table_id_extension = in.U16();
  header.version_number = in.Skip(2).Bits<uint8_t>(5);
  header.current_next_indicator = in.Flag();
  header.section_number = in.U8();
  header.last_section_number = in.U8();
  for (uint16_t* extension : {&header.first_extension, &header.second_extension}) {
    if (in.BytesLeft() >= sizeof *extension) *extension = in.U16();
  }
  return static_cast<int>(in.BytePosition());
}

BitReader OpenShortSection(ByteSpan section, SiSectionHeader& header) {
  BitReader in(section);
  header = {};
  ReadShortHeader(in, header);
  return in.Sub(header.section_length);
}

void SplitOffCrc(BitReader& in, uint32_t& crc_32) {
  if (in.BytesLeft() < kCrcSize) return in.Fail();
  const BitReader body = in.Sub(in.BytesLeft() - kCrcSize);
  crc_32 = in.U32();
  in = body;
}

BitReader OpenLongSection(ByteSpan section, SiSection& record) {
  BitReader in = OpenShortSection(section, record.header);
  SiParseSectionHeader(section, record.header);
  SplitOffCrc(in, record.crc_32);
  return in.SkipBytes(kLongHeaderSize - kShortHeaderSize);
}

SiDescriptorList ReadDescriptors(BitReader& in, size_t length, uint32_t mask) {
  SiDescriptorList list;
  if (SiParseDescriptorLoop(in.Span(length), list, mask) < 0) in.Fail();
  return list;
}

}  // namespace zvmp::si
