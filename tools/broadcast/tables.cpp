#include "broadcast/tables.h"

#include <algorithm>
#include <stdexcept>

namespace zvmp::broadcast {
namespace {

constexpr size_t kCrcSize = 4;
constexpr size_t kMaxSectionSize = 4096;
constexpr uint8_t kFirstPrivateTableId = 0x40;

// A section of either form, with its CRC.
Bytes CheckedSection(uint8_t table_id, bool long_form, BitWriter& body) {
  BitWriter out;
  out.U8(table_id).Flag(long_form).Flag(table_id >= kFirstPrivateTableId).Reserved(2).Sized(12, body.U32(0).Take());
  if (out.Size() > kMaxSectionSize) throw std::length_error("the section is too long");
  Bytes section = out.Take();
  RepairCrc(section);
  return section;
}

Bytes PsipSection(uint8_t table_id, uint16_t table_id_extension, BitWriter& body, Numbering numbering) {
  constexpr uint8_t kProtocolVersion = 0;
  return LongSection(table_id, table_id_extension, Join({{kProtocolVersion}, body.Take()}), numbering);
}

Eit WithoutEvents(const Eit& eit) { return {eit.service_id, eit.transport_stream_id, eit.original_network_id}; }

// The events of each of a segment's sections. It has one section at least.
using Segment = std::vector<std::vector<Eit::Event>>;

std::vector<Segment> SplitIntoSegments(std::vector<Eit::Event> events) {
  constexpr std::chrono::hours kSegmentDuration{3};
  constexpr size_t kEventHeadSize = 12;
  constexpr size_t kRoomForEvents = kMaxSectionSize - 14 - kCrcSize;

  std::vector<Segment> segments(1, Segment(1));
  if (events.empty()) return segments;
  std::ranges::stable_sort(events, {}, &Eit::Event::start);
  const Time midnight = floor<std::chrono::days>(events.front().start.value());
  size_t used = 0;
  for (Eit::Event& event : events) {
    const auto index = static_cast<size_t>((*event.start - midnight) / kSegmentDuration);
    const size_t size = kEventHeadSize + event.descriptors.size();
    if (index >= segments.size()) {
      segments.resize(index + 1, Segment(1));
      used = 0;
    } else if (used + size > kRoomForEvents) {
      segments.back().emplace_back();
      used = 0;
    }
    segments.back().back().push_back(std::move(event));
    used += size;
  }
  return segments;
}

}  // namespace

uint32_t Crc32(ByteSpan bytes) {
  constexpr uint32_t kPolynomial = 0x04C11DB7;
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31) * kPolynomial;
  }
  return crc;
}

void RepairCrc(std::span<uint8_t> section) {
  if (section.size() < kCrcSize) return;
  const uint32_t crc = Crc32(section.first(section.size() - kCrcSize));
  std::ranges::copy(BitWriter().U32(crc).Take(), section.last(kCrcSize).begin());
}

Bytes LongSection(uint8_t table_id, uint16_t table_id_extension, ByteSpan body, Numbering numbering) {
  BitWriter out;
  out.U16(table_id_extension).Reserved(2).Bits(5, numbering.version).Flag(numbering.current);
  return CheckedSection(table_id, true, out.U8(numbering.number).U8(numbering.last_number).Append(body));
}

Bytes Section(const Pat& pat, Numbering numbering) {
  BitWriter body;
  for (const Pat::Program& program : pat.programs)
    body.U16(program.program_number).Reserved(3).Bits(13, program.pid);
  return LongSection(0x00, pat.transport_stream_id, body.Take(), numbering);
}

Bytes Section(const Pmt& pmt, Numbering numbering) {
  BitWriter body;
  body.Reserved(3).Bits(13, pmt.pcr_pid).Reserved(4).Sized(12, pmt.descriptors);
  for (const Pmt::Stream& stream : pmt.streams) {
    body.U8(stream.stream_type).Reserved(3).Bits(13, stream.pid).Reserved(4).Sized(12, stream.descriptors);
  }
  return LongSection(0x02, pmt.program_number, body.Take(), numbering);
}

Bytes Section(const Nit& nit, Numbering numbering) {
  BitWriter loop;
  for (const Nit::TransportStream& stream : nit.transport_streams) {
    loop.U16(stream.transport_stream_id).U16(stream.original_network_id).Reserved(4).Sized(12, stream.descriptors);
  }
  BitWriter body;
  body.Reserved(4).Sized(12, nit.descriptors).Reserved(4).Sized(12, loop.Take());
  return LongSection(nit.table_id, nit.network_id, body.Take(), numbering);
}

Bytes Section(const Sdt& sdt, Numbering numbering) {
  BitWriter body;
  body.U16(sdt.original_network_id).Reserved(8);
  for (const Sdt::Service& service : sdt.services) {
    body.U16(service.service_id).Reserved(6).Flag(service.eit_schedule).Flag(service.eit_present_following);
    body.Bits(3, service.running_status).Flag(service.scrambled).Sized(12, service.descriptors);
  }
  return LongSection(sdt.table_id, sdt.transport_stream_id, body.Take(), numbering);
}

Bytes Section(const Eit& eit, Numbering numbering) {
  BitWriter body;
  body.U16(eit.transport_stream_id).U16(eit.original_network_id);
  body.U8(eit.segment_last_section_number.value_or(numbering.last_number))
      .U8(eit.last_table_id.value_or(eit.table_id));
  for (const Eit::Event& event : eit.events) {
    body.U16(event.event_id);
    event.start ? body.Bits(40, MjdBcdTime(*event.start)) : body.Reserved(40);
    event.duration ? body.Bits(24, BcdDuration(*event.duration)) : body.Reserved(24);
    body.Bits(3, event.running_status).Flag(event.scrambled).Sized(12, event.descriptors);
  }
  return LongSection(eit.table_id, eit.service_id, body.Take(), numbering);
}

Bytes Section(const Tdt& tdt) {
  return BitWriter().U8(0x70).Flag(false).Reserved(3).Bits(12, 5).Bits(40, MjdBcdTime(tdt.time)).Take();
}

Bytes Section(const Tot& tot) {
  return CheckedSection(0x73, false,
                        BitWriter().Bits(40, MjdBcdTime(tot.time)).Reserved(4).Sized(12, tot.descriptors));
}

std::vector<Bytes> PresentFollowingSections(const Eit& eit, uint8_t version) {
  std::vector<Bytes> sections;
  for (const uint8_t number : {0, 1}) {
    Eit part = WithoutEvents(eit);
    part.table_id = eit.table_id;
    if (number < eit.events.size()) part.events = {eit.events[number]};
    sections.push_back(Section(part, {version, number, 1}));
  }
  return sections;
}

std::vector<Bytes> ScheduleSections(const Eit& eit, uint8_t version) {
  constexpr uint8_t kFirstTableId = 0x50;
  constexpr size_t kSegmentsPerTable = 32;
  constexpr size_t kSectionsPerSegment = 8;

  const std::vector<Segment> segments = SplitIntoSegments(eit.events);
  const auto table_of = [&](size_t index) {
    return static_cast<uint8_t>(kFirstTableId + index / kSegmentsPerTable);
  };
  const auto first_in = [&](size_t index) {
    return static_cast<uint8_t>(index % kSegmentsPerTable * kSectionsPerSegment);
  };
  const auto last_in = [&](size_t index) {
    return static_cast<uint8_t>(first_in(index) + segments[index].size() - 1);
  };

  std::vector<Bytes> sections;
  for (size_t index = 0; index < segments.size(); ++index) {
    if (segments[index].size() > kSectionsPerSegment) throw std::length_error("too many events in three hours");
    const size_t last_of_table = std::min((index / kSegmentsPerTable + 1) * kSegmentsPerTable, segments.size()) - 1;
    Eit part = WithoutEvents(eit);
    part.table_id = table_of(index);
    part.segment_last_section_number = last_in(index);
    part.last_table_id = table_of(segments.size() - 1);
    uint8_t number = first_in(index);
    for (const auto& events : segments[index]) {
      part.events = events;
      sections.push_back(Section(part, {version, number++, last_in(last_of_table)}));
    }
  }
  return sections;
}

Bytes Section(const Bit& bit, Numbering numbering) {
  BitWriter body;
  body.Reserved(3).Flag(true).Sized(12, bit.descriptors);
  for (const Bit::Broadcaster& broadcaster : bit.broadcasters) {
    body.U8(broadcaster.broadcaster_id).Reserved(4).Sized(12, broadcaster.descriptors);
  }
  return LongSection(0xC4, bit.original_network_id, body.Take(), numbering);
}

Bytes Section(const Cdt& cdt, Numbering numbering) {
  constexpr uint8_t kLogoData = 1;
  BitWriter body;
  body.U16(cdt.original_network_id).U8(kLogoData).Reserved(4).Sized(12, {});
  body.U8(cdt.logo_type)
      .Reserved(7)
      .Bits(9, cdt.logo_id)
      .Reserved(4)
      .Bits(12, cdt.logo_version)
      .Sized(16, cdt.logo);
  return LongSection(0xC8, cdt.download_data_id, body.Take(), numbering);
}

Bytes Section(const Mgt& mgt, Numbering numbering) {
  BitWriter body;
  body.U16(mgt.tables.size());
  for (const Mgt::Table& table : mgt.tables) {
    body.U16(table.table_type).Reserved(3).Bits(13, table.pid).Reserved(3).Bits(5, table.version);
    body.U32(table.number_bytes).Reserved(4).Sized(12, {});
  }
  return PsipSection(0xC7, 0, body.Reserved(4).Sized(12, {}), numbering);
}

Bytes Section(const Vct& vct, Numbering numbering) {
  constexpr size_t kShortNameLength = 7;
  constexpr uint8_t k8Vsb = 0x04;
  BitWriter body;
  body.U8(vct.channels.size());
  for (const Vct::Channel& channel : vct.channels) {
    if (channel.short_name.size() > kShortNameLength) throw std::length_error("the short name is too long");
    for (size_t i = 0; i < kShortNameLength; ++i)
      body.U16(i < channel.short_name.size() ? channel.short_name[i] : 0);
    body.Reserved(4).Bits(10, channel.major).Bits(10, channel.minor).U8(k8Vsb).U32(0);
    body.U16(channel.channel_tsid.value_or(vct.transport_stream_id)).U16(channel.program_number);
    body.Bits(2, 0).Flag(channel.access_controlled).Flag(channel.hidden).Reserved(2).Flag(false).Reserved(3);
    body.Bits(6, channel.service_type).U16(channel.source_id).Reserved(6).Sized(10, channel.descriptors);
  }
  return PsipSection(vct.table_id, vct.transport_stream_id, body.Reserved(6).Sized(10, {}), numbering);
}

Bytes Section(const AtscEit& eit, Numbering numbering) {
  BitWriter body;
  body.U8(eit.events.size());
  for (const AtscEit::Event& event : eit.events) {
    body.Reserved(2).Bits(14, event.event_id).U32(event.start).Reserved(2).Bits(2, event.has_extended_text);
    body.Bits(20, event.duration.count()).Sized(8, event.title).Reserved(4).Sized(12, event.descriptors);
  }
  return PsipSection(0xCB, eit.source_id, body, numbering);
}

Bytes Section(const Ett& ett, Numbering numbering) {
  BitWriter body;
  body.U16(ett.source_id).Bits(14, ett.event_id.value_or(0)).Flag(ett.event_id.has_value()).Flag(false);
  return PsipSection(0xCC, ett.table_id_extension, body.Append(ett.text), numbering);
}

Bytes Section(const Stt& stt) {
  BitWriter body;
  body.U32(stt.system_time).U8(stt.gps_utc_offset).U16(stt.daylight_saving).Append(stt.descriptors);
  return PsipSection(0xCD, 0, body, {});
}

}  // namespace zvmp::broadcast
