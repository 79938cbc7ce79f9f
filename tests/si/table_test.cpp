/*
 * Builds broadcast sections with the test helpers or from literal bytes, parses them, and compares
 * the return value and the filled record with what was sent. A refusal is kSiParseFailed, while
 * the meaning of a success value depends on the parser: a byte position, a PID or plain zero.
 * Records are often used for several parses in a row, so a check after a second parse also shows
 * that no old entries remain. The CRC tests compare the routine with a separate implementation and
 * its methods with one another.
 */
#include <gmock/gmock.h>

#include "broadcast/descriptors.h"
#include "broadcast/tables.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/crc32.h"
#include "si/sidecoder/dvb_descriptors.h"
#include "si/sidecoder/tables.h"

namespace zvmp::si {
namespace {

using namespace broadcast;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::SizeIs;

// A descriptor that announces 5 bytes of data but has 1, so a reader that believes the length runs
// past the end of the loop.
const Bytes kOverrunningLoop = Hex("52 05 01");

TEST(Crc32, IsThatOfMpeg2) {
  // Without input the initial register value comes back, as this CRC has no final inversion.
  EXPECT_EQ(SiCrc32({}), 0xFFFFFFFF);
  EXPECT_EQ(SiCrc32(AsBytes("123456789")), 0x0376E6E7u);
  for (Bytes bytes; bytes.size() < 100; bytes.push_back(static_cast<uint8_t>(bytes.size() * 151 + 7))) {
    EXPECT_EQ(SiCrc32(bytes), Crc32(bytes)) << bytes.size();
  }
}

TEST(Crc32, RunsEveryMethodThatTheProcessorHas) {
  // The table method runs on every processor, so the count starts at one. The wide method is
  // counted only on top of the narrower one, which gives 1, 2 or 3.
  size_t methods = 1;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) {
    const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("vpclmulqdq");
    methods = wide ? 3 : 2;
  }
#endif
  EXPECT_EQ(RunnableSiCrc32Methods().size(), methods);
}

TEST(Crc32, EveryMethodGivesTheTablesValue) {
  const std::span<const SiCrc32Method> methods = RunnableSiCrc32Methods();
  const ByteSpan text = AsBytes("a section of more than sixteen bytes");
  // The list goes from the table method to the preferred one, so the front serves as the reference
  // below and the back is what SiCrc32 has to agree with.
  EXPECT_EQ(SiCrc32(text), methods.back()(text));
  // Long enough for the largest case: offset 63 and size 4096 need 4159 bytes.
  Bytes pattern(4096 + 64);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * i / 7 + i);
  for (const SiCrc32Method method : methods.subspan(1)) {
    for (const size_t offset : {0, 1, 3, 8, 15, 33, 63}) {
      for (size_t size = 0; size <= 4096; ++size) {
        // At that offset in a block of its own that it ends, so that a read beyond its end shows (and at offset 0,
        // one before its start).
        const Bytes block(pattern.begin(), pattern.begin() + offset + size);
        const ByteSpan bytes = ByteSpan(block).subspan(offset);
        ASSERT_EQ(method(bytes), methods.front()(bytes)) << size << " from " << offset;
      }
    }
  }
}

TEST(SectionHeader, HasAsManyExtensionsAsTheBytesReach) {
  const Bytes section = Hex("4E F123 0401 CB 02 03 0004 20FA");
  SiSectionHeader header;
  EXPECT_EQ(SiParseSectionHeader(ByteSpan(section).first(7), header), kSiParseFailed);
  // Nine bytes hold only half of the first extension field. It must read as 0 and not as a partial
  // value, and parsing ends after the 8 bytes of the basic header.
  EXPECT_EQ(SiParseSectionHeader(ByteSpan(section).first(9), header), 8);
  EXPECT_EQ(header.first_extension, 0);
  EXPECT_EQ(SiParseSectionHeader(section, header), 12);
  // The byte CB gives version 5 and the current flag: its bits are 11, 00101 and 1.
  EXPECT_THAT(header, FieldsAre(0x4E, true, true, 0x123, 0x401, 5, true, 2, 3, 4, 0x20FA));
}

TEST(Pat, ListsEveryProgram) {
  const Bytes literal = Hex("00 B00D 0001 C1 00 00 0001 F000 2AB104B2");
  // The CRC over a section that includes its own CRC field is zero.
  EXPECT_EQ(SiCrc32(literal), 0u);
  EXPECT_EQ(Section(Pat{1, {{1, 0x1000}}}), literal);
  SiPatSection pat;
  // The position after the last program, before the CRC: 16 - 4 = 12.
  EXPECT_EQ(SiParsePAT(literal, pat), 12);
  EXPECT_THAT(pat.programs, ElementsAre(FieldsAre(1, 0x1000)));
  EXPECT_EQ(pat.crc_32, 0x2AB104B2u);

  // 8 bytes of header, 253 programs of 4 bytes and 4 bytes of CRC fill the limit of 1024 exactly.
  // One more program makes 1028, which is refused.
  SiParsePAT(Section(Pat{1, std::vector<Pat::Program>(253)}), pat);
  EXPECT_THAT(pat.programs, SizeIs(253));
  EXPECT_EQ(SiParsePAT(Section(Pat{1, std::vector<Pat::Program>(254)}), pat), kSiParseFailed);
  EXPECT_EQ(SiParsePAT(Section(Pmt{}), pat), kSiParseFailed);
}

TEST(Pmt, SurvivesBadProgramDescriptorsButNotBadStreams) {
  Pmt sent{.program_number = 7, .pcr_pid = 0x101, .descriptors = kOverrunningLoop};
  SiPmtSection pmt;
  // The PCR PID is 0x101 here as well, yet the result is 0, since there are no streams.
  EXPECT_EQ(SiParsePMT(Section(sent), pmt, 0), 0);
  sent.streams = {{kAvcStream, 0x101}, {kAacStream, 0x102, Join({LanguageDescriptor("deu"), Ac3Descriptor(1)})}};
  EXPECT_EQ(SiParsePMT(Section(sent), pmt, 0), 0x101);
  EXPECT_THAT(pmt.descriptors, IsEmpty());
  EXPECT_THAT(pmt.streams, ElementsAre(FieldsAre(0x1B, 0x101, IsEmpty()), FieldsAre(0x0F, 0x102, SizeIs(1))));

  sent.streams[1].descriptors = kOverrunningLoop;
  EXPECT_EQ(SiParsePMT(Section(sent), pmt, 0), kSiParseFailed);
  // The record held two streams from the parse before, and a failure must not leave them there.
  EXPECT_THAT(pmt.streams, IsEmpty());
}

TEST(DvbTables, KeepTheirLoopsInTransmittedOrder) {
  SiNitSection nit;
  const Nit network{9, NetworkNameDescriptor("N"), {{1, 2, LogicalChannelDescriptor({{5, 6}})}, {3, 4}}};
  EXPECT_EQ(SiParseNIT(Section(network), nit, kDvbAndIsdbDescriptors), 0);
  EXPECT_THAT(nit.transport_streams, ElementsAre(FieldsAre(1, 2, SizeIs(1)), FieldsAre(3, 4, IsEmpty())));

  SiSdtSection sdt;
  EXPECT_EQ(SiParseSDT(
                Section(Sdt{1, 2, {{.service_id = 5, .eit_schedule = false}, {6, {}, true, false, 1, true}}}), sdt),
            0);
  EXPECT_THAT(sdt.services, ElementsAre(FieldsAre(5, false, true, 4, false, IsEmpty()),
                                        FieldsAre(6, true, false, 1, true, IsEmpty())));

  SiBitSection bit;
  // The first descriptor loop is damaged inside, but its length still tells where the broadcasters
  // begin, so both are read.
  EXPECT_EQ(SiParseBIT(Section(Bit{2, kOverrunningLoop, {{1, ExtendedBroadcasterDescriptor(3, {4})}, {2}}}), bit),
            0);
  EXPECT_THAT(bit.broadcasters, ElementsAre(FieldsAre(1, SizeIs(1)), FieldsAre(2, IsEmpty())));
}

TEST(DvbTables, KeepTimesAsSent) {
  // The example of EN 300 468, annex C.
  const Time time = MakeTime(1993, 10, 13, 12, 45);
  const SiDateTime coded = {0xC0, 0x79, 0x12, 0x45, 0x00};

  SiEitSection eit;
  EXPECT_EQ(SiParseEIT(Section(Eit{1, 2, 3, {{8, time, 1h + 45min + 30s, {}, kRunning, true}}}), eit,
                       kDvbAndIsdbDescriptors),
            0);
  // The duration is kept as coded, in decimal digits: 1 h 45 min 30 s is 0x014530.
  EXPECT_THAT(eit.events, ElementsAre(FieldsAre(8, coded, 0x014530, 4, true, IsEmpty())));

  SiTdtSection tdt;
  EXPECT_EQ(Section(Tdt{time}), Hex("70 7005 C079124500"));
  EXPECT_EQ(SiParseTDT(Section(Tdt{time}), tdt), 8);
  EXPECT_EQ(tdt.utc_time, coded);

  Tot sent{time};
  while (sent.descriptors.size() < 300) Append(sent.descriptors, LocalTimeOffsetDescriptor("BRA", -3h - 30min));
  SiTotSection tot;
  // Twenty descriptors of 15 bytes make 300, more than an 8-bit length can hold. With 3 bytes of
  // header, 5 of time, 2 of loop length and 4 of CRC the total is 314.
  EXPECT_EQ(SiParseTOT(Section(sent), tot), 314);
  ASSERT_THAT(tot.descriptors, SizeIs(20));
  const dvb::LocalTimeOffset& offset = tot.descriptors.back().As(dvb::kLocalTimeOffset)->at(0);
  EXPECT_EQ(std::tie(tot.utc_time, offset.polarity, offset.local_time_offset), std::tuple(coded, true, 0x0330));
}

TEST(BuiltSchedule, HasTheSegmentsAndGapsOfARealOne) {
  const Time day = MakeTime(2024, 3, 1);
  // Two descriptors of 252 bytes make an event of 12 + 504 = 516 bytes. Seven fit into a section
  // of 4096 bytes and eight do not, so nine events split into 7 and 2.
  const Bytes large = Join({Descriptor(0x42, Bytes(250)), Descriptor(0x42, Bytes(250))});
  // A table covers 32 segments of 3 hours, which is 96 hours, so an event at hour 97 falls into
  // the first segment of the next table, 0x51.
  Eit sent{.events = {{100, day + 97h, 1h}}};
  for (uint16_t id = 0; id < 9; ++id) sent.events.push_back({id, day + 3h + id * 1min, 1min, large});

  std::vector<std::tuple<int, int, int, int, int, size_t>> got;
  for (const Bytes& section : ScheduleSections(sent)) {
    SiEitSection eit;
    ASSERT_EQ(SiParseEIT(section, eit, kDvbAndIsdbDescriptors), 0);
    got.emplace_back(eit.header.table_id, eit.header.section_number, eit.segment_last_section_number,
                     eit.header.last_section_number, eit.last_table_id, eit.events.size());
  }
  // Table 0x50 has a section for each of its 32 segments, even the empty ones, and a second one
  // for the full segment. Table 0x51 adds one: 32 + 1 + 1 = 34.
  ASSERT_THAT(got, SizeIs(34));
  EXPECT_THAT(got[0], FieldsAre(0x50, 0, 0, 248, 0x51, 0));
  EXPECT_THAT(got[1], FieldsAre(0x50, 8, 9, 248, 0x51, 7));
  EXPECT_THAT(got[2], FieldsAre(0x50, 9, 9, 248, 0x51, 2));
  EXPECT_THAT(got[33], FieldsAre(0x51, 0, 0, 0, 0x51, 1));
}

TEST(Cdt, GivesALargeLogoOrAnotherModuleWhole) {
  const Bytes logo(1100, 0x89);
  SiCdtSection cdt;
  EXPECT_EQ(SiParseCDT(Section(Cdt{1, 2, 5, 0x1FF, 0xABC, logo}), cdt), 0);
  EXPECT_EQ(std::tie(cdt.download_data_id, cdt.logo_type, cdt.logo_id, cdt.logo_version, cdt.data),
            std::tuple(1, 5, 0x1FF, 0xABC, logo));
  EXPECT_EQ(SiParseCDT(LongSection(0xC8, 1, Hex("0002 02 F000 AABB")), cdt), 0);
  EXPECT_EQ(std::tie(cdt.logo_id, cdt.data), std::tuple(0, Hex("AABB")));
  // The logo claims 3 bytes and only 2 follow.
  EXPECT_EQ(SiParseCDT(LongSection(0xC8, 1, Hex("0002 01 F000 05 FE01 F001 0003 AABB")), cdt), kSiParseFailed);
}

TEST(AtscTables, GiveChannelsGuideTablesAndTime) {
  SiVctSection vct;
  const Bytes channels =
      Section(Vct{9, {{u"WXYZ-HD", 7, 1, 3, 0x1234, 2, true, false, LanguageDescriptor("eng")}}});
  EXPECT_EQ(SiParseAtscVCT(channels, vct), std::ssize(channels));
  EXPECT_THAT(vct.channels, ElementsAre(FieldsAre(ElementsAre('W', 'X', 'Y', 'Z', '-', 'H', 'D'), 7, 1, 4, 0, 9, 3,
                                                  0, true, false, true, true, false, 2, 0x1234, IsEmpty())));
  SiMgtSection mgt;
  EXPECT_EQ(SiParseAtscMGT(Section(Mgt{{{0x100, 0x1D00, 31, 999}}}), mgt), 28);
  EXPECT_THAT(mgt.tables, ElementsAre(FieldsAre(0x100, 0x1D00, 31, 999, IsEmpty())));
  EXPECT_EQ(SiParseAtscMGT(channels, mgt), kSiParseFailed);
  // Announces 65535 tables and contains none.
  EXPECT_EQ(SiParseAtscMGT(LongSection(0xC7, 0, Hex("00 FFFF F000")), mgt), kSiParseFailed);

  SiSttSection stt;
  EXPECT_EQ(SiParseAtscSTT(Section(Stt{GpsSeconds(MakeTime(2011, 9, 14, 1, 46, 40))}), stt), 20);
  // The moment sent is 1,000,000,000 seconds after the GPS epoch without leap seconds, and the
  // offset of 18 is added to it.
  EXPECT_EQ(std::tie(stt.system_time, stt.gps_utc_offset), std::tuple(1'000'000'018u, 18));
}

TEST(AtscTables, BoundATextByItsLength) {
  const Bytes padded = Join({AtscText(u"Ω"), Hex("0000")});
  // The text segment claims 9 bytes and has 1. Its event must come out with an empty title,
  // without harm to the events on either side.
  const Bytes overrunning = Hex("01 656E67 01 00 00 09 41");
  SiAtscEitSection eit;
  ASSERT_GT(SiParseAtscEIT(
                Section(AtscEit{5, {{1, 10, 20s, padded}, {2, 30, 40s, overrunning}, {3, 70, 1s, {}, true}}}), eit),
            0);
  const auto omega = ElementsAre(FieldsAre(0x656E67, ElementsAre(FieldsAre(0, 0x3F, Hex("03A9")))));
  EXPECT_THAT(eit.events,
              ElementsAre(FieldsAre(1, 10, 0, 20, omega, IsEmpty()), FieldsAre(2, 30, 0, 40, IsEmpty(), IsEmpty()),
                          FieldsAre(3, 70, 1, 1, IsEmpty(), IsEmpty())));
  SiEttSection ett;
  EXPECT_EQ(SiParseAtscETT(Section(Ett{5, 0x3FFF}), ett), 17);
  EXPECT_EQ(std::tie(ett.source_id, ett.event_id, ett.etm_kind), std::tuple(5, 0x3FFF, 2));
  EXPECT_THAT(ett.extended_text_message, IsEmpty());
}

template <typename Record>
void ExpectEveryTruncationRefused(const Bytes& section, int (*parse)(ByteSpan, Record&)) {
  Record record;
  for (size_t size = 0; size <= section.size(); ++size) {
    // The copy has exactly the given size, so a read past the cut leaves the block instead of
    // finding the rest of the section.
    EXPECT_EQ(parse(ToBytes({section.data(), size}), record) >= 0, size == section.size())
        << +section[0] << ' ' << size;
  }
}

TEST(Tables, RefuseASectionThatIsCutShort) {
  ExpectEveryTruncationRefused(Section(Pat{1, {{1, 2}}}), SiParsePAT);
  ExpectEveryTruncationRefused(Section(Sdt{1, 2, {{3}}}), SiParseSDT);
  ExpectEveryTruncationRefused(Section(Tdt{}), SiParseTDT);
  ExpectEveryTruncationRefused(Section(Tot{}), SiParseTOT);
  ExpectEveryTruncationRefused(Section(Ett{1, 2, AtscText(u"Text")}), SiParseAtscETT);
  SiEitSection eit;
  // The fixed part of an EIT has 6 bytes after the header and this one has 5, so the byte for the
  // last table ID is lacking.
  EXPECT_EQ(SiParseEIT(LongSection(0x4E, 1, Hex("0001 0002 00")), eit, kDvbAndIsdbDescriptors), kSiParseFailed);
}

}  // namespace
}  // namespace zvmp::si
