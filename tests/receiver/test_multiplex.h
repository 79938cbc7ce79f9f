// Small transport streams whose every packet can be told apart.
#pragma once

#include <set>
#include <string>

#include "broadcast/descriptors.h"
#include "broadcast/tables.h"
#include "platform/bytes.h"

namespace zvmp::test {

/// Tables, and streams of numbered packets, in rounds of 100 ms.
struct TestMultiplex {
  struct Table {
    uint16_t pid;
    std::vector<Bytes> sections;
  };

  static constexpr size_t kPacketsPerRound = 100;
  static constexpr size_t kPacketsPerStreamAndRound = 10;

  std::vector<Table> tables;
  /// The first also carries the PCR.
  std::vector<uint16_t> streams;

  /// Always of one size for a number of rounds. With a multiple of 16 rounds the continuity counters loop too.
  Bytes Encode(size_t rounds = 16) const;
};

/// Service n has its PMT on PID 0x100 * n, its video on the next PID and its sound on the one after.
struct DvbService {
  uint16_t id = 0;
  std::string name;
  uint16_t channel = 0;
  /// The first two are present and following. All of them are in the schedule.
  std::vector<broadcast::Eit::Event> events;
  Bytes program_descriptors;

  uint16_t PmtPid() const { return static_cast<uint16_t>(id << 8); }
  uint16_t VideoPid() const { return PmtPid() + 1; }
  uint16_t AudioPid() const { return PmtPid() + 2; }
  broadcast::Pmt Pmt() const;
};

struct DvbMultiplex {
  uint16_t transport_stream_id = 0;
  std::vector<DvbService> services;
  uint8_t version = 0;  ///< Of every table.
  std::string country = "GBR";
  uint16_t network_id = 0x233A;

  /// With PAT, PMTs, NIT, SDT, EITs and a TOT of 2026-01-31 20:10 UTC.
  TestMultiplex Build() const;
};

/// An hour's program on 2026-01-31.
broadcast::Eit::Event TestEvent(uint16_t id, int hour, const std::string& title, const Bytes& descriptors = {});

std::set<uint16_t> PidsOf(ByteSpan stream);
/// The numbers of a stream's packets, which count from 0 in every loop.
std::vector<uint32_t> PacketNumbersOf(ByteSpan stream, uint16_t pid);

}  // namespace zvmp::test
