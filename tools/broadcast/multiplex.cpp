/*
 * Cuts sections and PES packets into transport packets of 188 bytes. AddSections and AddPes decide
 * what each packet carries, and AddPacket writes it, fills the room left and advances the PID's
 * continuity counter. PesPacket works apart from the class and makes the input for AddPes.
 */
#include "broadcast/multiplex.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "broadcast/tables.h"

namespace zvmp::broadcast {
namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kStuffing = 0xFF;
constexpr size_t kPayloadSize = kPacketSize - 4;
constexpr uint64_t kTimeStampModulus = uint64_t{1} << 33;

void WriteTimeStamp(BitWriter& out, unsigned prefix, uint64_t time) {
  time %= kTimeStampModulus;
  // The 33 bits are split into 3, 15 and 15, each followed by a marker bit; with the prefix that
  // makes five bytes.
  out.Bits(4, prefix).Bits(3, time >> 30).Flag(true).Bits(15, time >> 15 & 0x7FFF).Flag(true);
  out.Bits(15, time & 0x7FFF).Flag(true);
}

// What follows adaptation_field_length; nothing when there is nothing to say.
Bytes AdaptationFields(const PacketOptions& options) {
  constexpr uint64_t kTicksPerBaseTick = 300;
  if (!options.pcr && !options.random_access) return {};
  BitWriter out;
  out.Flag(options.discontinuity).Flag(options.random_access).Flag(false).Flag(options.pcr.has_value()).Bits(4, 0);
  if (options.pcr) {
    // The 27 MHz count becomes a 90 kHz base and a remainder below 300: 270,000,000 gives 900,000
    // and 0.
    out.Bits(33, *options.pcr / kTicksPerBaseTick % kTimeStampModulus)
        .Reserved(6)
        .Bits(9, *options.pcr % kTicksPerBaseTick);
  }
  return out.Take();
}

size_t RoomBeside(const Bytes& adaptation_fields) {
  // The extra byte is adaptation_field_length. A PCR needs 7 bytes of fields, which leaves 176 for
  // payload.
  return adaptation_fields.empty() ? kPayloadSize : kPayloadSize - 1 - adaptation_fields.size();
}

}  // namespace

Bytes PesPacket(uint8_t stream_id, ByteSpan data, PesTimes times) {
  // The flags double as the prefix of the first time stamp. A DTS without a PTS is ignored.
  const unsigned pts_dts_flags = !times.pts ? 0b00 : times.dts ? 0b11 : 0b10;
  BitWriter fields;
  if (times.pts) WriteTimeStamp(fields, pts_dts_flags, *times.pts);
  if (times.pts && times.dts) WriteTimeStamp(fields, 0b0001, *times.dts);
  BitWriter body;
  body.Bits(2, 0b10).Bits(6, 0).Bits(2, pts_dts_flags).Bits(6, 0).Sized(8, fields.Take()).Append(data);
  // Counts everything after the length field itself.
  const size_t length = body.Size() <= 0xFFFF ? body.Size() : 0;
  return BitWriter().Bits(24, 1).U8(stream_id).U16(length).Append(body.Take()).Take();
}

Multiplex& Multiplex::AddSection(uint16_t pid, ByteSpan section) {
  return AddSections(pid, {Bytes(section.begin(), section.end())});
}

Multiplex& Multiplex::AddSections(uint16_t pid, const std::vector<Bytes>& sections) {
  BitWriter joined;
  std::set<size_t> starts;
  for (const Bytes& section : sections) {
    starts.insert(joined.Size());
    joined.Append(section);
  }
  const Bytes bytes = joined.Take();
  for (size_t at = 0; at < bytes.size();) {
    // The first section to begin at or after this packet's first byte; its distance becomes the
    // pointer_field.
    const auto next_start = starts.lower_bound(at);
    const size_t to_start = next_start == starts.end() ? kPayloadSize : *next_start - at;
    // A section cannot start on the last byte of a packet that has no pointer_field: that byte is stuffed.
    const bool unit_start = to_start < kPayloadSize - 1;
    // Sections of 100 and 200 bytes fill two packets: the first has pointer 0 and 183 bytes, the
    // second the other 117 and stuffing. When a section begins 183 bytes on, the packet stops just
    // before it.
    const size_t count = std::min({bytes.size() - at, unit_start ? kPayloadSize - 1 : to_start, kPayloadSize});
    Bytes payload(kPayloadSize, kStuffing);
    if (unit_start) payload[0] = static_cast<uint8_t>(to_start);
    std::copy_n(&bytes[at], count, &payload[unit_start ? 1 : 0]);
    AddPacket(pid, unit_start, payload);
    at += count;
  }
  return *this;
}

Multiplex& Multiplex::AddPes(uint16_t pid, ByteSpan pes_packet, PacketOptions options) {
  for (bool first = true; !pes_packet.empty(); first = false, options = {}) {
    // Only the first packet loses room to the options, which are cleared after it.
    const size_t count = std::min(pes_packet.size(), RoomBeside(AdaptationFields(options)));
    AddPacket(pid, first, pes_packet.first(count), options);
    pes_packet = pes_packet.subspan(count);
  }
  return *this;
}

Multiplex& Multiplex::AddPacket(uint16_t pid, bool unit_start, ByteSpan payload, PacketOptions options) {
  Bytes fields = AdaptationFields(options);
  if (payload.size() > RoomBeside(fields)) throw std::length_error("the payload does not fit a packet");
  const bool adapted = payload.size() < kPayloadSize;
  // Only packets with payload count. The first gets counter 0, and one without payload repeats the
  // last value.
  const unsigned sent = payloads_sent_[pid] += !payload.empty();
  stream_.U8(kSyncByte).Flag(false).Flag(unit_start).Flag(false).Bits(13, pid);
  stream_.Bits(2, 0).Flag(adapted).Flag(!payload.empty()).Bits(4, (sent - 1) % 16);
  if (adapted) {
    if (fields.empty()) fields = {0};
    // A payload of 100 bytes gets a field of 83 after its length byte. One of 183 cuts the field
    // to nothing, leaving a length of 0.
    fields.resize(kPayloadSize - 1 - payload.size(), kStuffing);
    stream_.Sized(8, fields);
  }
  stream_.Append(payload);
  return *this;
}

Multiplex& Multiplex::AddNullPackets(size_t count) {
  // A full payload, so AddPacket writes no adaptation field.
  const Bytes payload(kPayloadSize, kStuffing);
  while (count-- > 0) AddPacket(kNullPid, false, payload);
  return *this;
}

}  // namespace zvmp::broadcast
