/*
 * Checks which filters the demultiplexer accepts, what it flags on packets, and how it puts
 * sections, PES packets and program stream units together. Streams are built from hex or by
 * `Multiplex`, pushed through a `DemuxClient` and compared with the deliveries it kept. The tests
 * of reassembly push one stream again in pieces of several sizes, since the result must not depend
 * on where the input is cut.
 */
#include <numeric>

#include <gmock/gmock.h>

#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "si/demux_client.h"

namespace zvmp::si {
namespace {

using broadcast::Hex;
using broadcast::Join;
using broadcast::Multiplex;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint16_t kPid = 0x100;

Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// `LongSection` adds 12 bytes, 8 of header and 4 of CRC, to its content. `size` must be at least
// 12, or the subtraction wraps.
Bytes SectionOf(size_t size) { return broadcast::LongSection(0x42, 1, Counting(size - 12)); }
Bytes Slice(ByteSpan bytes, size_t from, size_t count) { return ToBytes(bytes.subspan(from, count)); }

// A packet that begins as given and ends in stuffing.
Bytes Packet(std::string_view hex) {
  Bytes packet = Hex(hex);
  packet.resize(kTsPacketSize, 0xFF);
  return packet;
}

std::vector<Delivery> Filter(uint32_t type, ByteSpan stream) {
  DemuxClient client;
  client.Add({.type = type, .pid = kPid});
  client.Push(stream);
  return client.deliveries;
}

TEST(Demux, RefusesFiltersThatItCannotServe) {
  const DemuxFilterCallback ignore = [](auto...) { return 0; };
  // 8191 is the largest PID that 13 bits can hold. The last two rows differ only in the mode: a
  // section filter is refused for a program stream alone, but accepted with the transport stream
  // flag set as well.
  const struct {
    uint32_t mode;
    DemuxFilterInfo info;
    HRESULT result;
  } cases[] = {
      {kDemuxTransportStream, {kDemuxFilterSection, 8191, ignore}, S_OK},
      {kDemuxTransportStream, {kDemuxFilterSection, 8192, ignore}, E_FAIL},
      {kDemuxTransportStream, {64, 0, ignore}, E_FAIL},
      {kDemuxTransportStream, {kDemuxFilterSection, 0, nullptr}, E_FAIL},
      {0, {kDemuxFilterPacket, 0, ignore}, E_FAIL},
      {kDemuxProgramStream, {kDemuxFilterSection, 0xE0, ignore}, E_FAIL},
      {kDemuxProgramStream | kDemuxTransportStream, {kDemuxFilterSection, 0xE0, ignore}, S_OK},
  };
  for (const auto& [mode, info, result] : cases) {
    EXPECT_EQ(AddTsDemuxFilter(DemuxClient(mode).Demux(), &info), result)
        << mode << ' ' << info.type << ' ' << info.pid;
  }
  EXPECT_EQ(ConfigureTsDemux(DemuxClient().Demux(), nullptr), E_POINTER);
  EXPECT_EQ(PushTsDemuxData(nullptr, Packet("47 0100 10")), S_OK);
}

TEST(Demux, FlagsHeaderBitsAndLostPackets) {
  DemuxClient client;
  client.Add({.type = kDemuxFilterPacket, .pid = kPid});
  client.Push(Join({
      Packet("47 E100 9F"),        // The first, with every header flag.
      Packet("47 0100 10"),        // The counter wraps.
      Packet("47 0100 20 B7 40"),  // Without a payload it stays.
      Packet("47 0100 35 B8"),     // Dropped: the adaptation field overruns.
      Packet("47 0100 05"),        // Dropped: neither payload nor field.
      Packet("47 0101 15"),        // Another PID.
      Packet("47 0100 31 00"),     // An empty field has no flags.
      Packet("47 0100 13"),        // One was lost.
      Slice(Packet("47 0100 14"), 0, 100),
  }));
  // Also throws away the 100 bytes of the unfinished packet; otherwise the next push would be
  // joined to them.
  ResetTsDemux(client.Demux());
  client.Push(Packet("47 0100 14"));

  // The low byte takes its top three bits from the second header byte; above it come the fourth
  // header byte and the adaptation field's flags, 0x40 in the third delivery. Bit 0 marks a break
  // in the counter: on the first packet, after the lost one, and after the reset, although 4 does
  // follow 3. The dropped packets' counter 5 is not remembered, so 1 still follows 0.
  std::vector<uint32_t> flags;
  for (const Delivery& delivery : client.deliveries) flags.push_back(delivery.flags);
  EXPECT_THAT(flags, ElementsAre(0x9FE1, 0x1000, 0x402000, 0x3100, 0x1301, 0x1401));
  EXPECT_EQ(client.deliveries.back().payload, Packet("47 0100 14"));
}

TEST(Demux, CallsTheLatestFilterFirstAndLetsItAddMore) {
  DemuxClient client;
  client.Add({.type = kDemuxFilterPacket, .pid = kPid});
  CPidFilter* middle = client.Add({.type = kDemuxFilterPacket, .pid = kPid});
  client.Add({.type = kDemuxFilterPayload, .pid = kPid});
  EXPECT_EQ(RemoveTsDemuxFilter(client.Demux(), middle), S_OK);
  client.after_delivery = [&] {
    if (client.deliveries.size() > 1) return;
    for (const uint32_t pid : {kPid + 0, kPid + 1}) client.Add({.type = kDemuxFilterPacket, .pid = pid});
  };
  client.Push(Join({Packet("47 0100 10"), Packet("47 0101 10")}));
  RemoveAllTsDemuxFilters(client.Demux());
  client.Push(Packet("47 0100 11"));
  // The newest filter gives its payload first. The filter added for the same PID during that
  // delivery does not see the packet in hand, so that appears whole just once; the filter for the
  // next PID gets the second packet.
  EXPECT_THAT(client.Payloads(), ElementsAre(Bytes(184, 0xFF), Packet("47 0100 10"), Packet("47 0101 10")));
}

TEST(SectionFilter, GivesTheSameSectionsHoweverTheStreamIsCut) {
  // Three in one packet; then one whose header is split after its first byte; then the largest.
  const std::vector<Bytes> sections = {SectionOf(40),   SectionOf(40),   SectionOf(102),
                                       SectionOf(1000), SectionOf(4096), SectionOf(30)};
  // The first three sections take 40 + 40 + 102 = 182 bytes. After the pointer byte a packet has
  // room for 183, which leaves one for the next header.
  Multiplex multiplex;
  const Bytes packets = multiplex.AddSections(kPid, {sections.begin(), sections.end() - 1}).Take();
  const Bytes adapted = multiplex.AddPacket(kPid, true, Join({{0}, sections.back()}), {.pcr = 1}).Take();
  // Garbage first, and the third packet twice.
  const Bytes stream = Join({Hex("00 11 22"), Slice(packets, 0, 3 * kTsPacketSize),
                             Slice(packets, 2 * kTsPacketSize, packets.size() - 2 * kTsPacketSize), adapted});

  for (const size_t piece_size : {stream.size(), size_t{1}, size_t{100}, size_t{187}, size_t{189}, size_t{1021}}) {
    DemuxClient client;
    client.Add({.type = kDemuxFilterSection, .pid = kPid});
    client.Push(stream, piece_size);
    EXPECT_EQ(client.Payloads(), sections) << piece_size;
  }
}

TEST(SectionFilter, DropsABrokenSectionAndCatchesTheNext) {
  const Bytes broken = SectionOf(60);
  const Bytes next = SectionOf(20);
  // 50 of the 60 bytes go in the first packet, so only a pointer of 10 leads to the rest. The
  // final `next` in each row is the one sent afterwards: it must arrive whatever went before.
  const struct {
    const char* what;
    Bytes payload;
    std::vector<Bytes> sections;
  } cases[] = {
      {"the pointer completes it", Join({{10}, Slice(broken, 50, 10), next}), {broken, next, next}},
      {"the pointer comes too soon", Join({{9}, Slice(broken, 50, 9), next}), {next, next}},
      {"a start without a tail", Join({{0}, next}), {next, next}},
      {"a pointer beyond the packet", Join({{200}, Slice(broken, 50, 10)}), {next}},
  };
  for (const auto& [what, payload, sections] : cases) {
    Multiplex multiplex;
    multiplex.AddPacket(kPid, false, next);  // Nothing has started yet.
    multiplex.AddPacket(kPid, true, Join({{0}, Slice(broken, 0, 50)})).AddPacket(kPid, true, payload);
    multiplex.AddPacket(kPid, false, Counting(10)).AddSection(kPid, next);
    DemuxClient client;
    client.Add({.type = kDemuxFilterSection, .pid = kPid});
    client.Push(multiplex.Take());
    EXPECT_EQ(client.Payloads(), sections) << what;
  }
}

TEST(SectionFilter, TakesEqualPayloadsWithDifferentCounters) {
  // Of 1012 bytes the first packet carries 183, the next four 184 each and the sixth 93. Packets
  // two to five are all zeros and differ in the counter alone, so equal payloads must not make one
  // a duplicate.
  const Bytes section = broadcast::LongSection(0x42, 1, Bytes(1000));
  const auto deliveries = Filter(kDemuxFilterSection, Multiplex().AddSection(kPid, section).Take());
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].payload, section);
  EXPECT_EQ(deliveries[0].flags, 0x1500u);  // Those of the sixth packet.
}

TEST(PesFilter, ReadsTheHeader) {
  constexpr uint32_t kPesBits = 0xF000002;
  // `header_length` is 3 bytes plus the length they state: 0x10 gives 3 + 16 = 19. Stream id 0xBF
  // has no such header, so it is 0. The 33-bit times are split by marker bits: in 31 0005 BF21 the
  // parts are 0, 2 and 24464, and 2 * 32768 + 24464 = 90000.
  const struct {
    const char* header;
    uint32_t flags;
    uint64_t pts, dts, escr;
    uint32_t header_length;
  } cases[] = {
      {"000001E0 0000 88 80 05 2F FFFF FFFF", kPacketHasPts | kPacketPesPriority, 0x1FFFFFFFF, 0, 0, 8},
      {"000001E0 0000 80 E0 10 31 0005 BF21 11 0001 0003 C4 0004 0014 0B",
       kPacketHasPts | kPacketHasDts | kPacketHasEscr, 90000, 1, 2 * 300 + 5, 19},
      {"000001C0 0000 80 20 07 C4 0004 0014 0B FF", kPacketHasEscr, 0, 0, 2 * 300 + 5, 10},
      {"000001BF 0000", 0, 0, 0, 0, 0},
      {"000001E0 0000 80 80 05 21 0004 BF21", kPacketPesHeaderError, 0, 0, 0, 8},  // A marker bit.
      {"000001E0 0000 80 80 02 21 00", kPacketPesHeaderError, 0, 0, 0, 5},         // No room for the PTS.
      {"000001E0 0000 80 40 00", kPacketPesHeaderError, 0, 0, 0, 3},
      {"000002E0 0000 80 00 00", kPacketPesHeaderError, 0, 0, 0, 3},
  };
  for (const auto& [header, flags, pts, dts, escr, header_length] : cases) {
    SCOPED_TRACE(header);
    const auto got = Filter(kDemuxFilterPes, Multiplex().AddPes(kPid, Join({Hex(header), Counting(9)})).Take());
    ASSERT_EQ(got.size(), 1u);
    // A header error is only flagged; the data is still delivered.
    EXPECT_EQ(got[0].payload, Counting(9));
    EXPECT_EQ(got[0].flags & kPesBits, flags);
    const DemuxPesInfo& pes = got[0].pes.value();
    EXPECT_EQ(std::tie(pes.pts, pes.dts, pes.escr, pes.header_length), std::tie(pts, dts, escr, header_length));
  }
}

TEST(PesFilter, DeliversOnlyTheDataOfPacketsWhoseStartItSaw) {
  Multiplex multiplex;
  multiplex.AddPacket(kPid, false, Counting(184));
  multiplex.AddPes(kPid, broadcast::PesPacket(0xE0, Counting(500), {.pts = 7, .dts = 5}));
  // Neither this packet nor the next may deliver: stream id 0xBE is padding, and a header of 255
  // bytes does not end within the 184 that a packet can carry.
  multiplex.AddPes(kPid, Join({Hex("000001BE 012C"), Counting(300)}));
  multiplex.AddPes(kPid, Join({Hex("000001E0 0000 80 00 FF"), Counting(300)}));
  Bytes data;
  for (const Delivery& piece : Filter(kDemuxFilterPes, multiplex.Take())) {
    Append(data, piece.payload);
    // Later pieces repeat the times of their packet. The length is 500 bytes of data, 3 of header
    // and 5 for each time stamp: 513.
    EXPECT_EQ(std::tie(piece.pes->pts, piece.pes->dts, piece.pes->packet_length), std::tuple(7u, 5u, 513u));
  }
  EXPECT_EQ(data, Counting(500));
}

TEST(Demux, ReportsClockReferencesAndPesStarts) {
  const Bytes stream =
      Join({Packet("47 0100 20 B7 10 FFFFFFFF FF2B"), Packet("47 0100 31 01 10"), Packet("47 4100 12 000001E0"),
            Packet("47 4100 13 0002"), Packet("47 0100 14 000001E0")});
  // Only the first packet has a clock: the second sets the flag in a field too short for it. The
  // extension takes the last bit of FF and then 2B, so it is 0x12B = 299.
  const auto clocks = Filter(kDemuxFilterPcr, stream);
  const uint64_t pcr = uint64_t{0x1FFFFFFFF} * 300 + 299;
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_EQ(clocks[0].payload, ToBytes({reinterpret_cast<const uint8_t*>(&pcr), sizeof pcr}));

  const auto starts = Filter(kDemuxFilterPesStart, stream);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].flags, 0x1240u);
  EXPECT_THAT(starts[0].payload, IsEmpty());
}

TEST(ProgramStream, GivesTheSameUnitsHoweverItIsCut) {
  // The first 0xE0 packet's data looks like a start code and must be kept, since the length
  // governs. So do the three stuffing bytes of the MPEG-2 pack, which must be skipped. The packet
  // with too much stuffing claims 512 bytes, more than the stream still holds, so the units after
  // it arrive only if it is given up and not skipped by its length.
  const Bytes stream = Join({
      Hex("FF 0000 0001 B3 00"),            // No start code of the system layer.
      Hex("000001BA 21 0001 0001 800001"),  // An MPEG-1 pack.
      Hex("000001BB 0003 800001"),          // A system header.
      Hex("000001E0 0012 FFFF 4000 3F FFFF FFFF 11 0001 0003 000001E0"),
      Hex("000001E0 0002 0F 07"),                           // No time stamp.
      Hex("000001E0 0006 21 0004 BF21 08"),                 // A marker bit is wrong.
      Hex("000001BA 44 0004 0004 01 0189C3 FB 000001 E0"),  // An MPEG-2 pack, and its stuffing.
      Hex("000001E0 0004 80 80 05 21"),                     // Shorter than its header.
      Hex("000001E0 0200"),
      Bytes(400, 0xFF),  // Too much stuffing.
      Hex("000001E0 000F 80 A0 0B 21 0005 BF21 C4 0004 0014 0B 09"),
      Hex("000001B9"),
  });
  using Unit = std::tuple<uint32_t, Bytes, uint32_t, uint64_t, uint64_t, uint64_t>;
  const std::vector<Unit> expected = {
      {0xBA, {}, 0, 0, 0, 0},
      {0xBB, Hex("800001"), 0, 0, 0, 0},
      {0xE0, Hex("000001E0"), kPesHasPts | kPesHasDts, 0x1FFFFFFFF, 1, 0},
      {0xE0, {7}, 0, 0, 0, 0},
      {0xE0, {8}, 0, 0, 0, 0},
      {0xBA, {}, 0, 0, 0, 0},
      {0xE0, {9}, kPesHasPts | kPesHasEscr, 90000, 0, 605},
      {0xB9, {}, 0, 0, 0, 0},
  };
  for (const size_t piece_size : {stream.size(), size_t{1}, size_t{5}}) {
    DemuxClient client(kDemuxProgramStream);
    for (const uint32_t id : {0xB9, 0xBA, 0xBB, 0xE0}) client.Add({.type = kDemuxFilterPayload, .pid = id});
    client.Push(stream, piece_size);
    std::vector<Unit> units;
    for (const auto& [id, flags, payload, pes] : client.Units()) {
      units.emplace_back(id, payload, pes->flags, pes->pts, pes->dts, pes->escr);
    }
    EXPECT_EQ(units, expected) << piece_size;
  }
}

TEST(ProgramStream, GivesASubStreamToItsOwnFilterLessItsPrivateHeader) {
  const Bytes stream = Hex("000001BD 0009 80 00 00 80 01 0001 0B77   000001BD 0005 80 00 00 81 EE");
  // The private header includes the sub-stream id: 4 bytes are 80 01 0001. Lengths 1 and 0 give
  // the same data because the id is removed in either case. The second packet belongs to
  // sub-stream 0x81 and is not delivered.
  for (const auto& [header_length, data] : {std::pair(4u, "0B77"), {1u, "01 0001 0B77"}, {0u, "01 0001 0B77"}}) {
    for (const size_t piece_size : {stream.size(), size_t{1}}) {
      DemuxClient client(kDemuxProgramStream);
      client.Add(
          {.type = kDemuxFilterPes, .pid = 0xBD, .sub_stream_id = 0x80, .private_header_length = header_length});
      client.Push(stream, piece_size);
      const std::vector<Delivery> units = client.Units();
      ASSERT_EQ(units.size(), 1u);
      EXPECT_EQ(units[0].payload, Hex(data));
      EXPECT_EQ(units[0].pes->flags, kPesHasSubStreamId);
    }
  }
}

}  // namespace
}  // namespace zvmp::si
