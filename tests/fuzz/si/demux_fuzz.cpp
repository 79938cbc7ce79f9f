// The input is pushed as a transport stream and as a program stream. What the filters deliver must not depend on
// how it is cut.
#include <algorithm>
#include <cstdlib>

#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "fuzz/fuzz_target.h"
#include "si/demux/ts_demux.h"

using namespace zvmp;
using namespace zvmp::si;

namespace {

constexpr uint16_t kPid = 0xE0;  // Also a video stream's id.
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kSubStream = 0x80;

// Joins the payloads of one filter end to end. The bounds between calls are lost, so the
// comparison is of the bytes delivered and not of how many calls brought them.
int32_t Collect(void* context, uint32_t, uint32_t, const uint8_t*, const uint8_t* payload, int32_t length,
                const void*, uint32_t) {
  Append(*static_cast<Bytes*>(context), {payload, static_cast<size_t>(length)});
  return 0;
}

std::vector<Bytes> Demultiplex(uint32_t mode, ByteSpan stream, size_t piece_size) {
  // The last filter is for a sub-stream within private stream 1. In the third seed its payload is
  // 80 010001 0B77: the sub-stream id and three more bytes make up the private header of 4, and
  // 0B77 follows.
  DemuxFilterInfo filters[] = {
      {kDemuxFilterPacket, kPid},
      {kDemuxFilterPayload, kPid},
      {kDemuxFilterPes, kPid},
      {kDemuxFilterSection, kPid},
      {kDemuxFilterPcr, kPid},
      {kDemuxFilterPesStart, kPid},
      {.type = kDemuxFilterPes, .pid = kPrivateStream1, .sub_stream_id = kSubStream, .private_header_length = 4}};
  // Sized once, before the filters take the addresses of its elements as their contexts; growing
  // it later would leave those dangling.
  std::vector<Bytes> delivered(std::size(filters));
  const TsDemuxPtr demux = CreateTsDemux();
  const DemuxSettings settings{.mode = mode};
  ConfigureTsDemux(demux.get(), &settings);
  for (size_t i = 0; i < delivered.size(); ++i) {
    filters[i].callback = Collect;
    filters[i].context = &delivered[i];
    AddTsDemuxFilter(demux.get(), &filters[i]);
  }
  for (size_t at = 0; at < stream.size(); at += piece_size) {
    PushTsDemuxData(demux.get(), stream.subspan(at, std::min(piece_size, stream.size() - at)));
  }
  return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteSpan stream(data, size);
  for (const uint32_t mode : {kDemuxTransportStream, kDemuxProgramStream}) {
    // One push of everything against pieces of 1 to 13 bytes: an input of 188 bytes is cut into
    // pieces of 1 + 188 % 13 = 7. An empty input gives a piece size of 0, but then the push loop
    // is not entered.
    if (Demultiplex(mode, stream, size) != Demultiplex(mode, stream, 1 + size % 13)) std::abort();
  }
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using namespace broadcast;
  // With 200 bytes of payload the packet cannot fit in one transport packet of 188, so it has to
  // be reassembled.
  const Bytes pes = PesPacket(kVideoStreamId, Bytes(200, 7), {.pts = 2, .dts = 1});
  const Bytes pat = Section(Pat{1, {{1, 0x100}}});
  return {
      Multiplex().AddSections(kPid, {pat, LongSection(0x42, 1, Bytes(400, 3)), pat}).Take(),
      Multiplex().AddPes(kPid, pes, {.pcr = 12345}).Take(),
      Join({Hex("000001BA 44 0004 0004 01 0189C3 F9 FF"), PesPacket(kPrivateStream1, Hex("80 010001 0B77")), pes}),
      Hex("000001BA 21 0001 0001 800001  000001E0 000A FFFF 4000 21 0005 BF21 00  000001B9")};
}
