// Packs sections and PES packets into a transport stream (ISO/IEC 13818-1, 2.4.3).
#pragma once

#include <map>
#include <optional>

#include "broadcast/bit_writer.h"

namespace zvmp::broadcast {

constexpr size_t kPacketSize = 188;
constexpr uint8_t kAudioStreamId = 0xC0;
constexpr uint8_t kVideoStreamId = 0xE0;

struct PesTimes {
  std::optional<uint64_t> pts;  ///< 90 kHz.
  std::optional<uint64_t> dts;  ///< Only with a PTS.
};

/// One too long for PES_packet_length gets the length 0, as video in a transport stream may.
Bytes PesPacket(uint8_t stream_id, ByteSpan data, PesTimes times = {});

struct PacketOptions {
  std::optional<uint64_t> pcr;  ///< 27 MHz.
  bool random_access = false;
  bool discontinuity = false;  ///< Only with a PCR.
};

/// Writes packets in the order of the calls, and keeps each PID's continuity counter, also across `Take`.
class Multiplex {
 public:
  /// Starts a new packet, and fills the last with stuffing.
  Multiplex& AddSection(uint16_t pid, ByteSpan section);
  /// Back to back, so that sections share packets.
  Multiplex& AddSections(uint16_t pid, const std::vector<Bytes>& sections);
  /// The options go into the first packet.
  Multiplex& AddPes(uint16_t pid, ByteSpan pes_packet, PacketOptions options = {});
  /// One packet, whose adaptation field takes the room that the payload leaves. That may be empty, to send a PCR.
  Multiplex& AddPacket(uint16_t pid, bool unit_start, ByteSpan payload, PacketOptions options = {});
  Multiplex& AddNullPackets(size_t count);

  /// The number of the PID's packets that have moved its continuity counter.
  unsigned PayloadsSent(uint16_t pid) { return payloads_sent_[pid]; }
  size_t Size() const { return stream_.Size(); }
  /// The packets written since the last call.
  Bytes Take() { return stream_.Take(); }

 private:
  BitWriter stream_;
  std::map<uint16_t, unsigned> payloads_sent_;
};

}  // namespace zvmp::broadcast
