// The input of both EPG targets: a byte for the session's kind, then sections, each after its PID. Their CRCs are
// repaired, or damage would reach nothing.
#pragma once

#include "../../si/epg_broadcast.h"
#include "framework/bit_reader.h"
#include "si/epg/si_table_session.h"

namespace zvmp::test {

struct EpgInput {
  si::SiSessionKind kind;
  Sections sections;
};

inline EpgInput ReadEpgInput(ByteSpan bytes) {
  BitReader in(bytes);
  // The kind is in the low three bits of the first byte; the upper five are ignored.
  EpgInput input{in.Skip(5).Bits<si::SiSessionKind>(3)};
  while (!in.AtEnd()) {
    const auto pid = in.Skip(3).Bits<uint16_t>(13);
    // The low 12 bits of a section's first three bytes are its length, which does not count those
    // three. A section that begins 42 F0 11 takes 3 + 0x011 = 20 bytes.
    Bytes section = in.Bytes(3 + (in.Peek(24) & 0xFFF));
    // The PID and the bytes of a section dropped here are already consumed, so reading goes on
    // behind it.
    if (section.size() < 8) continue;
    air::RepairCrc(section);
    input.sections.push_back({pid, std::move(section)});
  }
  return input;
}

inline std::vector<Bytes> EpgSeeds() {
  const DvbMultiplex dvb;
  air::Eit changed = dvb.Events(1);
  // Sent after dvb.All(), so that the first event comes with other descriptors late in the stream.
  changed.events[0].descriptors =
      air::Join({air::ExtendedEventDescriptor("eng", "More"), air::ParentalRatingDescriptor("GBR", 9)});
  const EpgInput inputs[] = {
      {si::SiSessionKind::kDvb,
       dvb.Nit(0) + dvb.All() + dvb.Pat({{1, 0x101}, {3, 0x103}}, {1}) +
           On(air::kEitPid, air::ScheduleSections(changed, 1)) +
           On(air::kTimePid,
              {Section(air::Tot{At(1), air::LocalTimeOffsetDescriptor("GBR", std::chrono::hours(1))})})},
      {si::SiSessionKind::kIsdb, OneSegmentMultiplex(ToBytes(AsBytes("....IDAT")))},
      {si::SiSessionKind::kAtsc,
       AtscTables() + Sections{{kAtscEitPid, Section(air::AtscEit{9, {{1, 1000, 60s, air::AtscText(u"Title")}}})},
                               {kAtscEitPid + 1, Section(air::Ett{9, 1, air::AtscText(u"Text")})},
                               {air::kPsipPid, Section(air::Stt{1000})}}},
  };
  std::vector<Bytes> seeds;
  for (const auto& [kind, sections] : inputs) {
    air::BitWriter out;
    out.U8(static_cast<uint32_t>(kind));
    // Mirrors ReadEpgInput: the PID fills the low 13 bits of two bytes, and no size is written
    // since the section holds its own.
    for (const auto& [pid, section] : sections) out.U16(pid).Append(section);
    seeds.push_back(out.Take());
  }
  return seeds;
}

}  // namespace zvmp::test
