// File carousels in FLUTE (RFC 3926).
#pragma once

#include <optional>
#include <string>

#include "broadcast/datagram.h"

namespace zvmp::broadcast {

struct AlcFields {
  uint32_t toi = 0;
  /// These give the header extensions EXT_FDT and EXT_FTI.
  std::optional<uint32_t> fdt_instance_id;
  std::optional<uint64_t> transfer_length;
  uint16_t symbol_length = 0;
  /// Compact No-Code (0) or Small Block Systematic (129).
  uint8_t fec_encoding_id = 0;
  uint16_t block = 0;
  uint16_t block_length = 0;
  uint16_t symbol = 0;
};

Bytes AlcPacket(const AlcFields& fields, ByteSpan payload);

struct FluteFile {
  uint32_t toi = 0;
  std::string location;
  /// Left out when empty.
  std::string content_type;
  /// Before it is packed.
  Bytes content;
  bool gzip = false;
  uint8_t version_id_length = 0;
};

struct FluteChannel {
  UdpAddress address;
  std::vector<FluteFile> files;
  uint32_t fdt_instance_id = 1;
  bool full_fdt = true;
  uint8_t fec_encoding_id = 0;
  uint16_t symbol_length = 1024;

  std::string FdtText() const;
  /// The packets of an object, which for TOI 0 is a file delivery table.
  std::vector<Datagram> Packets(uint32_t toi, ByteSpan object) const;
  /// The table, then each file.
  std::vector<Datagram> Round() const;
};

/// A round of each channel, a packet of each in turn, `interval` apart.
std::vector<Datagram> InterleavedRound(const std::vector<FluteChannel>& channels,
                                       std::chrono::microseconds interval = std::chrono::milliseconds(1));

}  // namespace zvmp::broadcast
