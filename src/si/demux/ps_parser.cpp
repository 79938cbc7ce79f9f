#include "si/demux/ps_parser.h"

#include <limits>

#include "si/demux/pes_header.h"

namespace zvmp::si {
namespace {

constexpr uint32_t kMpeg1PackMarker = 0b0010;

// What the bytes gathered so far say of their unit.
struct UnitHeader {
  bool complete = false;
  size_t unit_size = std::numeric_limits<size_t>::max();  // With the header; the most until it is known.
  DemuxPesInfo pes;
};

// ISO/IEC 11172-1, 2.4.3.2 and ISO/IEC 13818-1, 2.5.3.3.
void SkipPackHeader(BitReader& in) {
  if (in.Peek(4) == kMpeg1PackMarker) {
    in.SkipBytes(8);
  } else {
    const size_t pack_stuffing_length = in.SkipBytes(9).Skip(5).Bits(3);
    in.SkipBytes(pack_stuffing_length);
  }
}

DemuxPesInfo ReadPesInfo(BitReader& in, uint8_t stream_id) {
  const PesOptionalHeader header =
      in.Peek(2) == kPesOptionalHeaderMarker ? ReadPesOptionalHeader(in) : ReadMpeg1PacketHeader(in);
  DemuxPesInfo pes;
  pes.flags = StoreTime(header.pts, pes.pts, kPesHasPts) | StoreTime(header.dts, pes.dts, kPesHasDts);
  pes.escr = header.escr.value_or(0);
  if (pes.escr != 0) pes.flags |= kPesHasEscr;
  if (stream_id == kPrivateStream1) pes.sub_stream_id = in.U8();
  if (pes.sub_stream_id != 0) pes.flags |= kPesHasSubStreamId;
  return pes;
}

UnitHeader ReadUnitHeader(ByteSpan bytes) {
  UnitHeader header;
  BitReader in(bytes);
  const uint8_t stream_id = in.Skip(24).U8();
  if (stream_id == kProgramEndCode || stream_id == kPackStartCode) {
    if (stream_id == kPackStartCode) SkipPackHeader(in);
    if (in.Ok()) header.unit_size = in.BytePosition();
  } else {
    const size_t packet_length = in.U16();
    if (in.Ok()) header.unit_size = kPesFixedHeaderSize + packet_length;
    if (stream_id != kSystemHeaderStartCode && HasOptionalPesHeader(stream_id))
      header.pes = ReadPesInfo(in, stream_id);
  }
  header.complete = in.Ok();
  return header;
}

}  // namespace

void PsParser::Reset() {
  last_bytes_ = kNoStartCode;
  header_.Clear();
  owed_ = 0;
}

void PsParser::DemuxPsData(ByteSpan input, const FilterTable& filters) {
  while (!input.empty()) {
    if (owed_ > 0) {
      DeliverPiece(input, 0, filters);
    } else if ((!header_.Empty() || FindStartCode(input)) && GatherHeader(input)) {
      DeliverPiece(input, kPsFirstPiece, filters);
    }
  }
}

bool PsParser::FindStartCode(ByteSpan& input) {
  while (!input.empty()) {
    const uint8_t byte = input[0];
    input = input.subspan(1);
    last_bytes_ = last_bytes_ << 8 | byte;
    if (last_bytes_ >> 8 != kStartCodePrefix) continue;
    last_bytes_ = kNoStartCode;
    if (byte < kProgramEndCode) continue;
    const uint8_t start_code[] = {0, 0, 1, byte};
    header_.Assign(start_code);
    return true;
  }
  return false;
}

// A header's size shows only as it is read, so it grows by a byte until it reads whole. One that outgrows its unit
// or the buffer is dropped.
bool PsParser::GatherHeader(ByteSpan& input) {
  for (;;) {
    const size_t held = header_.Held().size();
    const UnitHeader header = ReadUnitHeader(header_.Held());
    if (header.complete) {
      pes_ = header.pes;
      owed_ = header.unit_size - held;
      return true;
    }
    if (held == std::min(header.unit_size, kMaxHeaderSize)) {
      Reset();
      return false;
    }
    if (!header_.FillTo(held + 1, input)) return false;
  }
}

void PsParser::DeliverPiece(ByteSpan& input, uint32_t flags, const FilterTable& filters) {
  const DemuxData data{header_.Held(), input.first(std::min(owed_, input.size())), flags, &pes_};
  input = input.subspan(data.payload.size());
  owed_ -= data.payload.size();
  if (owed_ == 0) header_.Clear();

  const uint8_t stream_id = data.packet[3];
  for (CPidFilter* filter = filters.First(stream_id); filter; filter = filter->Next()) {
    if (filter->Info().sub_stream_id == pes_.sub_stream_id) filter->OnData(data);
  }
}

}  // namespace zvmp::si
