/*
 * Builds small DVB multiplexes for tests and reads packets back out of recorded streams.
 * DvbMultiplex::Build turns a description of services into table sections and a list of stream
 * PIDs, and TestMultiplex::Encode lays these out as rounds of packets of a fixed total. Each
 * stream packet ends in a running number, which PacketNumbersOf recovers, so a test can see lost,
 * repeated or reordered packets.
 */
#include "receiver/test_multiplex.h"

#include <stdexcept>

#include "broadcast/multiplex.h"
#include "framework/bit_reader.h"
#include "framework/byte_writer.h"

namespace zvmp::test {
namespace {

using namespace broadcast;

// The PCR counts at 27 MHz, so 2,700,000 ticks are the 100 ms of one round.
constexpr uint64_t kPcrTicksPerRound = 2'700'000;

// Skips the sync byte and three flag bits, 11 bits in all. A packet starting 47 01 01 gives PID
// 0x101.
uint16_t PidOf(ByteSpan packet) { return BitReader(packet).Skip(11).Bits<uint16_t>(13); }

}  // namespace

Bytes TestMultiplex::Encode(size_t rounds) const {
  Multiplex out;
  for (size_t round = 0; round < rounds; ++round) {
    for (const auto& [pid, sections] : tables) out.AddSections(pid, sections);
    for (size_t i = 0; i < kPacketsPerStreamAndRound; ++i) {
      // The adaptation field takes the rest of the room, so the number ends the packet.
      const Bytes number = ByteWriter().U32Le(static_cast<uint32_t>(round * kPacketsPerStreamAndRound + i)).Take();
      for (const uint16_t pid : streams) {
        const bool has_clock = i == 0 && pid == streams.front();
        out.AddPacket(pid, false, number,
                      {.pcr = has_clock ? std::optional(round * kPcrTicksPerRound) : std::nullopt});
      }
    }
    const size_t packets = out.Size() / kPacketSize;
    // Checked before the subtraction below, which is unsigned and would wrap. Two streams use 20
    // of a round's 100 packets, leaving 80 for tables and null packets.
    if (packets > (round + 1) * kPacketsPerRound) throw std::length_error("too much for a test multiplex");
    out.AddNullPackets((round + 1) * kPacketsPerRound - packets);
  }
  return out.Take();
}

Pmt DvbService::Pmt() const {
  return {id,
          VideoPid(),
          program_descriptors,
          {{kAvcStream, VideoPid()}, {kAacStream, AudioPid(), LanguageDescriptor("eng")}}};
}

TestMultiplex DvbMultiplex::Build() const {
  const Numbering numbering = {.version = version};
  TestMultiplex built;
  Pat pat = {transport_stream_id};
  Sdt sdt = {transport_stream_id, network_id};
  std::vector<LogicalChannel> channels;
  // Collected apart because the PAT and SDT, which go out first, are complete only after the loop
  // over the services.
  std::vector<TestMultiplex::Table> later;
  for (const DvbService& service : services) {
    pat.programs.push_back({service.id, service.PmtPid()});
    sdt.services.push_back({service.id, ServiceDescriptor(kTelevisionService, "Test", service.name)});
    channels.push_back({service.id, service.channel});
    built.streams.insert(built.streams.end(), {service.VideoPid(), service.AudioPid()});
    later.push_back({service.PmtPid(), {Section(service.Pmt(), numbering)}});

    const Eit eit = {service.id, transport_stream_id, network_id, service.events};
    later.push_back({kEitPid, PresentFollowingSections(eit, version)});
    if (!service.events.empty()) later.push_back({kEitPid, ScheduleSections(eit, version)});
  }
  const Nit nit = {network_id, {}, {{transport_stream_id, network_id, LogicalChannelDescriptor(channels)}}};
  const Tot tot = {MakeTime(2026, 1, 31, 20, 10), LocalTimeOffsetDescriptor(country, {})};
  // A TOT has no version number in DVB, so it alone is built without the numbering.
  built.tables = {{kPatPid, {Section(pat, numbering)}},
                  {kNitPid, {Section(nit, numbering)}},
                  {kSdtPid, {Section(sdt, numbering)}},
                  {kTimePid, {Section(tot)}}};
  built.tables.insert(built.tables.end(), later.begin(), later.end());
  return built;
}

Eit::Event TestEvent(uint16_t id, int hour, const std::string& title, const Bytes& descriptors) {
  return {id, MakeTime(2026, 1, 31, hour), std::chrono::hours(1),
          Join({ShortEventDescriptor("eng", title), descriptors})};
}

std::set<uint16_t> PidsOf(ByteSpan stream) {
  std::set<uint16_t> pids;
  // The stream must begin on a packet boundary, as no sync byte is searched for. An incomplete
  // packet at the end is ignored.
  for (BitReader in(stream); in.BytesLeft() >= kPacketSize;) pids.insert(PidOf(in.Span(kPacketSize)));
  return pids;
}

std::vector<uint32_t> PacketNumbersOf(ByteSpan stream, uint16_t pid) {
  std::vector<uint32_t> numbers;
  for (BitReader in(stream); in.BytesLeft() >= kPacketSize;) {
    const ByteSpan packet = in.Span(kPacketSize);
    // The last four bytes are a number only on the PIDs listed in streams; on a table's PID they
    // are not.
    if (PidOf(packet) == pid) numbers.push_back(BitReader(packet.last(sizeof(uint32_t))).U32Le());
  }
  return numbers;
}

}  // namespace zvmp::test
