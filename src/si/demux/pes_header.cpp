#include "si/demux/pes_header.h"

namespace zvmp::si {
namespace {

// PTS_DTS_flags, which the four bits before the PTS repeat.
constexpr uint32_t kNoTimeStamps = 0b00;
constexpr uint32_t kPtsOnly = 0b10;
constexpr uint32_t kPtsAndDts = 0b11;

constexpr uint32_t kStdBufferMarker = 0b01;

// 33 bits in three runs, each followed by a marker bit.
std::optional<uint64_t> ReadMarkedTime(BitReader& in) {
  uint64_t time = 0;
  bool marked = true;
  for (const unsigned bits : {3, 15, 15}) {
    time = time << bits | in.Bits(bits);
    marked &= in.Flag();
  }
  return marked ? std::optional(time) : std::nullopt;
}

void ReadTimeStamps(BitReader& in, uint32_t which, PesOptionalHeader& header) {
  if (which != kPtsOnly && which != kPtsAndDts) {
    header.damaged |= which != kNoTimeStamps;
    return;
  }
  header.damaged |= in.Bits(4) != which;
  header.pts = ReadMarkedTime(in);
  if (which == kPtsAndDts) header.dts = ReadMarkedTime(in.Skip(4));
  header.damaged |= !header.pts || (which == kPtsAndDts && !header.dts);
}

std::optional<uint64_t> ReadEscr(BitReader& in) {
  const std::optional<uint64_t> base = ReadMarkedTime(in.Skip(2));
  const uint32_t extension = in.Bits(9);
  if (!base || !in.Ok()) return std::nullopt;
  return *base * kClockTicksPerBaseTick + extension;
}

}  // namespace

bool HasOptionalPesHeader(uint8_t stream_id) {
  switch (stream_id) {
    case kProgramStreamMap:
    case kPaddingStream:
    case kPrivateStream2:
    case kEcmStream:
    case kEmmStream:
    case kDsmccStream:
    case kH222TypeEStream:
    case kProgramStreamDirectory: return false;
    default: return true;
  }
}

PesOptionalHeader ReadPesOptionalHeader(BitReader& in) {
  PesOptionalHeader header;
  header.damaged = in.Bits(2) != kPesOptionalHeaderMarker;
  header.priority = in.Skip(2).Flag();
  const uint32_t pts_dts_flags = in.Skip(3).Bits(2);
  const bool escr_flag = in.Flag();
  BitReader fields = in.Sub(in.Skip(5).U8());
  ReadTimeStamps(fields, pts_dts_flags, header);
  // After a fault there is no telling where the ESCR stands.
  if (escr_flag && !header.damaged) header.escr = ReadEscr(fields);
  return header;
}

// ISO/IEC 11172-1, 2.4.3.3.
PesOptionalHeader ReadMpeg1PacketHeader(BitReader& in) {
  while (in.Peek(1) == 1) in.Skip(8);  // Stuffing.
  if (in.Peek(2) == kStdBufferMarker) in.Skip(16);
  PesOptionalHeader header;
  const uint32_t which = in.Peek(4);
  if (which == kPtsOnly || which == kPtsAndDts) {
    ReadTimeStamps(in, which, header);
  } else {
    in.Skip(8);
  }
  return header;
}

}  // namespace zvmp::si
