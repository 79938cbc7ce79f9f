/*
 * Decodes five kinds of PSIP section from raw bytes into records. Each parser opens a reader
 * through one shared helper, fills its fields in broadcast order, and ends in another helper that
 * turns the reader's final position into the result. The reader is the state they share, so a
 * field read out of turn shifts what follows it. The readers of tables, channels and events build
 * their records in braces, which C++ evaluates left to right, so their initializers must keep the
 * broadcast order.
 */
#include "si/sidecoder/atsc_tables.h"

#include "si/sidecoder/section_reader.h"

namespace zvmp::si {
namespace {

BitReader OpenPsipSection(ByteSpan section, SiPsipSection& record, std::initializer_list<uint8_t> table_ids) {
  BitReader in = OpenLongSection(section, record);
  // A wrong table_id marks the reader as failed but does not return early: the caller still runs
  // through its fields and hands the failed reader to CloseSection.
  if (std::ranges::count(table_ids, record.header.table_id) == 0) in.Fail();
  record.protocol_version = in.U8();
  return in;
}

template <typename Record>
int ClosePsipSection(const BitReader& in, Record& record) {
  // The reader's position leaves out the short header and the CRC, so both are added to count the
  // whole section.
  return CloseSection(in, record, kShortHeaderSize + static_cast<int>(in.BytePosition()) + kCrcSize);
}

// A 16-bit word whose low bits give the loop's length, and the loop.
SiDescriptorList ReadDescriptorLoop(BitReader& in, unsigned length_bits) {
  // With length_bits 10, six bits are skipped, so the word 0xFC05 gives a loop of 5 bytes.
  return ReadDescriptors(in, in.Skip(16 - length_bits).Bits(length_bits), kAtscDescriptors);
}

SiMgtTable ReadMgtTable(BitReader& in) {
  return {.table_type = in.U16(),
          .pid = ReadPid(in),
          .version_number = in.Skip(3).Bits<uint8_t>(5),
          .number_bytes = in.U32(),
          .descriptors = ReadDescriptorLoop(in, 12)};
}

auto ReadShortName(BitReader& in) {
  decltype(SiVctChannel::short_name) name;
  for (char16_t& unit : name) unit = in.U16();
  return name;
}

SiVctChannel ReadVctChannel(BitReader& in) {
  // After the name, the bytes F0 14 01 are four skipped bits, then major number 5 and minor number
  // 1.
  return {.short_name = ReadShortName(in),
          .major_channel_number = in.Skip(4).Bits<uint16_t>(10),
          .minor_channel_number = in.Bits<uint16_t>(10),
          .modulation_mode = in.U8(),
          .carrier_frequency = in.U32(),
          .channel_tsid = in.U16(),
          .program_number = in.U16(),
          .etm_location = in.Bits<uint8_t>(2),
          .access_controlled = in.Flag(),
          .hidden = in.Flag(),
          .path_select = in.Flag(),
          .out_of_band = in.Flag(),
          .hide_guide = in.Flag(),
          .service_type = in.Skip(3).Bits<uint8_t>(6),
          .source_id = in.U16(),
          .descriptors = ReadDescriptorLoop(in, 10)};
}

SiAtscEitEvent ReadEvent(BitReader& in) {
  // After the start time, the bytes C0 07 08 are two skipped bits, etm_location 0 and a length of
  // 1800 seconds.
  return {.event_id = in.Skip(2).Bits<uint16_t>(14),
          .start_time = in.U32(),
          .etm_location = in.Skip(2).Bits<uint8_t>(2),
          .length_in_seconds = in.Bits(20),
          .title = SiParseMultipleString(in, in.U8()),
          .descriptors = ReadDescriptorLoop(in, 12)};
}

}  // namespace

// A/65, 6.2.
int SiParseAtscMGT(ByteSpan section, SiMgtSection& mgt) {
  BitReader in = OpenPsipSection(section, mgt, {kTableIdMgt});
  mgt.tables = ReadCounted(in, in.U16(), ReadMgtTable);
  mgt.descriptors = ReadDescriptorLoop(in, 12);
  return ClosePsipSection(in, mgt);
}

// A/65, 6.3.
int SiParseAtscVCT(ByteSpan section, SiVctSection& vct) {
  BitReader in = OpenPsipSection(section, vct, {kTableIdTvct, kTableIdCvct});
  vct.transport_stream_id = vct.header.table_id_extension;
  vct.channels = ReadCounted(in, in.U8(), ReadVctChannel);
  vct.descriptors = ReadDescriptorLoop(in, 10);
  return ClosePsipSection(in, vct);
}

// A/65, 6.5.
int SiParseAtscEIT(ByteSpan section, SiAtscEitSection& eit) {
  BitReader in = OpenPsipSection(section, eit, {kTableIdAtscEit});
  eit.source_id = eit.header.table_id_extension;
  eit.events = ReadCounted(in, in.U8(), ReadEvent);
  return ClosePsipSection(in, eit);
}

// A/65, 6.6.
int SiParseAtscETT(ByteSpan section, SiEttSection& ett) {
  BitReader in = OpenPsipSection(section, ett, {kTableIdEtt});
  ett.source_id = in.U16();
  // The low word 0x0046 splits into event 17 and kind 2.
  ett.event_id = in.Bits<uint16_t>(14);
  ett.etm_kind = in.Bits<uint8_t>(2);
  ett.extended_text_message = SiParseMultipleString(in, in.BytesLeft());
  return ClosePsipSection(in, ett);
}

// A/65, 6.1.
int SiParseAtscSTT(ByteSpan section, SiSttSection& stt) {
  BitReader in = OpenPsipSection(section, stt, {kTableIdStt});
  stt.system_time = in.U32();
  stt.gps_utc_offset = in.U8();
  stt.daylight_saving = in.U16();
  // No length word precedes this loop, so it takes what is left of the body.
  stt.descriptors = ReadDescriptors(in, in.BytesLeft(), kAtscDescriptors);
  return ClosePsipSection(in, stt);
}

}  // namespace zvmp::si
