#pragma once

#include "si/demux/gather_buffer.h"
#include "si/demux/pid_filter.h"

namespace zvmp::si {

/// Finds the units (packs, system headers, PES packets) of an MPEG-1 or MPEG-2 program stream that is cut anywhere.
/// Only headers are copied; payloads go to the filters in place.
class PsParser {
 public:
  void Reset();
  void DemuxPsData(ByteSpan input, const FilterTable& filters);

 private:
  static constexpr size_t kMaxHeaderSize = 300;
  static constexpr uint32_t kNoStartCode = 0xFFFFFFFF;

  bool FindStartCode(ByteSpan& input);
  bool GatherHeader(ByteSpan& input);
  void DeliverPiece(ByteSpan& input, uint32_t flags, const FilterTable& filters);

  uint32_t last_bytes_ = kNoStartCode;  // While looking for a start code.
  GatherBuffer<kMaxHeaderSize> header_;
  DemuxPesInfo pes_;
  size_t owed_ = 0;  // Payload bytes of the current unit that are still to come.
};

}  // namespace zvmp::si
