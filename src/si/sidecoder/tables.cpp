#include "si/sidecoder/tables.h"

#include "si/sidecoder/section_reader.h"

namespace zvmp::si {
namespace {

constexpr uint16_t kMaxSectionLength = 1021;
constexpr uint16_t kMaxPrivateSectionLength = 4093;

// Each loop runs for as long as the fixed fields of an entry remain.
constexpr size_t kPatEntrySize = 4;
constexpr size_t kPmtStreamHeadSize = 5;
constexpr size_t kNitStreamHeadSize = 6;
constexpr size_t kSdtServiceHeadSize = 5;
constexpr size_t kEitEventHeadSize = 12;
constexpr size_t kBitBroadcasterHeadSize = 3;

SiDescriptorList ReadDescriptorLoop(BitReader& in, uint32_t mask = kDvbAndIsdbDescriptors) {
  return ReadDescriptors(in, in.Bits(12), mask);
}

// For a loop that its table can do without: a fault inside it costs only the loop.
SiDescriptorList ReadDispensableLoop(BitReader& in, uint32_t mask = kDvbAndIsdbDescriptors) {
  SiDescriptorList list;
  SiParseDescriptorLoop(in.Span(in.Bits(12)), list, mask);
  return list;
}

SiPatEntry ReadPatEntry(BitReader& in) { return {.program_number = in.U16(), .pid = ReadPid(in)}; }

SiSdtService ReadSdtService(BitReader& in) {
  return {.service_id = in.U16(),
          .eit_schedule_flag = in.Skip(6).Flag(),
          .eit_present_following_flag = in.Flag(),
          .running_status = in.Bits<uint8_t>(3),
          .free_ca_mode = in.Flag(),
          .descriptors = ReadDescriptorLoop(in)};
}

SiEitEvent ReadEitEvent(BitReader& in, uint32_t mask) {
  return {.event_id = in.U16(),
          .start_time = ReadDateTime(in),
          .duration = in.U24(),
          .running_status = in.Bits<uint8_t>(3),
          .free_ca_mode = in.Flag(),
          .descriptors = ReadDescriptorLoop(in, mask)};
}

SiBitBroadcaster ReadBitBroadcaster(BitReader& in) {
  return {.broadcaster_id = in.U8(), .descriptors = ReadDescriptorLoop(in.Skip(4))};
}

}  // namespace

// ISO/IEC 13818-1, 2.4.4.3.
int SiParsePAT(ByteSpan section, SiPatSection& pat) {
  BitReader in = OpenLongSection(section, pat);
  if (pat.header.table_id != kTableIdPat || pat.header.section_length > kMaxSectionLength) in.Fail();
  pat.transport_stream_id = pat.header.table_id_extension;
  pat.programs = ReadLoop(in, ReadPatEntry, kPatEntrySize);
  return CloseSection(in, pat, kShortHeaderSize + static_cast<int>(in.BytePosition()));
}

// ISO/IEC 13818-1, 2.4.4.8.
int SiParsePMT(ByteSpan section, SiPmtSection& pmt, uint32_t mask) {
  mask |= kMpeg2Descriptors;
  const auto read_stream = [mask](BitReader& entry) -> SiPmtStream {
    return {.stream_type = entry.U8(),
            .elementary_pid = ReadPid(entry),
            .descriptors = ReadDescriptorLoop(entry.Skip(4), mask)};
  };
  BitReader in = OpenLongSection(section, pmt);
  if (pmt.header.table_id != kTableIdPmt) in.Fail();
  pmt.program_number = pmt.header.table_id_extension;
  pmt.pcr_pid = ReadPid(in);
  pmt.descriptors = ReadDispensableLoop(in.Skip(4), mask);
  pmt.streams = ReadLoop(in, read_stream, kPmtStreamHeadSize);
  return CloseSection(in, pmt, pmt.streams.empty() ? 0 : pmt.streams.front().elementary_pid);
}

// EN 300 468, 5.2.1.
int SiParseNIT(ByteSpan section, SiNitSection& nit, uint32_t mask) {
  const auto read_stream = [mask](BitReader& entry) -> SiNitTransportStream {
    return {.transport_stream_id = entry.U16(),
            .original_network_id = entry.U16(),
            .descriptors = ReadDescriptorLoop(entry.Skip(4), mask)};
  };
  BitReader in = OpenLongSection(section, nit);
  nit.network_id = nit.header.table_id_extension;
  nit.descriptors = ReadDescriptorLoop(in.Skip(4), mask);
  nit.transport_streams = ReadInnerLoop(in, in.Skip(4).Bits(12), read_stream, kNitStreamHeadSize);
  return CloseSection(in, nit, 0);
}

// EN 300 468, 5.2.3.
int SiParseSDT(ByteSpan section, SiSdtSection& sdt) {
  BitReader in = OpenLongSection(section, sdt);
  if (sdt.header.section_length > kMaxSectionLength) in.Fail();
  sdt.transport_stream_id = sdt.header.table_id_extension;
  sdt.original_network_id = in.U16();
  sdt.services = ReadLoop(in.Skip(8), ReadSdtService, kSdtServiceHeadSize);
  return CloseSection(in, sdt, 0);
}

// EN 300 468, 5.2.4.
int SiParseEIT(ByteSpan section, SiEitSection& eit, uint32_t mask) {
  BitReader in = OpenLongSection(section, eit);
  eit.service_id = eit.header.table_id_extension;
  eit.transport_stream_id = in.U16();
  eit.original_network_id = in.U16();
  eit.segment_last_section_number = in.U8();
  eit.last_table_id = in.U8();
  eit.events = ReadLoop(in, [mask](BitReader& event) { return ReadEitEvent(event, mask); }, kEitEventHeadSize);
  return CloseSection(in, eit, 0);
}

// EN 300 468, 5.2.5.
int SiParseTDT(ByteSpan section, SiTdtSection& tdt) {
  BitReader in = OpenShortSection(section, tdt.header);
  tdt.utc_time = ReadDateTime(in);
  return CloseSection(in, tdt, kShortHeaderSize + static_cast<int>(in.BytePosition()));
}

// EN 300 468, 5.2.6.
int SiParseTOT(ByteSpan section, SiTotSection& tot) {
  BitReader in = OpenShortSection(section, tot.header);
  SplitOffCrc(in, tot.crc_32);
  tot.utc_time = ReadDateTime(in);
  tot.descriptors = ReadDescriptorLoop(in.Skip(4), kMpeg2Descriptors | kDvbDescriptors);
  return CloseSection(in, tot, kShortHeaderSize + tot.header.section_length);
}

// ARIB STD-B10, 5.2.13.
int SiParseBIT(ByteSpan section, SiBitSection& bit) {
  BitReader in = OpenLongSection(section, bit);
  if (bit.header.section_length > kMaxSectionLength) in.Fail();
  bit.original_network_id = bit.header.table_id_extension;
  bit.broadcast_view_propriety = in.Skip(3).Flag();
  bit.descriptors = ReadDispensableLoop(in);
  bit.broadcasters = ReadLoop(in, ReadBitBroadcaster, kBitBroadcasterHeadSize);
  return CloseSection(in, bit, 0);
}

// ARIB STD-B21, 12.2.2.2.
int SiParseCDT(ByteSpan section, SiCdtSection& cdt) {
  cdt = {};
  BitReader in = OpenLongSection(section, cdt);
  if (cdt.header.section_length > kMaxPrivateSectionLength) in.Fail();
  cdt.download_data_id = cdt.header.table_id_extension;
  cdt.original_network_id = in.U16();
  cdt.data_type = in.U8();
  cdt.descriptors = ReadDispensableLoop(in.Skip(4));
  if (cdt.data_type == kCdtLogoData && !in.AtEnd()) {
    cdt.logo_type = in.U8();
    cdt.logo_id = in.Skip(7).Bits<uint16_t>(9);
    cdt.logo_version = in.Skip(4).Bits<uint16_t>(12);
    cdt.data = in.Bytes(in.U16());
  } else {
    cdt.data = in.Rest();
  }
  return CloseSection(in, cdt, 0);
}

}  // namespace zvmp::si
