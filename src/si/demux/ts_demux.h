// Splits a transport stream by PID, or a program stream by stream_id (ISO/IEC 13818-1 and 11172-1).
//
// A demultiplexer has no thread and no lock: calls on it must not overlap, and callbacks run inside
// `PushTsDemuxData`. A callback may add filters, but must not remove any, push, or release the demultiplexer.
// With a null demultiplexer every operation does nothing and succeeds.
#pragma once

#include <memory>

#include "platform/bytes.h"
#include "si/demux/demux_types.h"
#include "zvmp/result.h"

namespace zvmp::si {

class CPidFilter;
struct CTsDemux;

/// Frees a demultiplexer with the filters that it still has.
struct ReleaseTsDemux {
  void operator()(CTsDemux* demux) const;
};
using TsDemuxPtr = std::unique_ptr<CTsDemux, ReleaseTsDemux>;

/// The new demultiplexer refuses filters until it is configured.
TsDemuxPtr CreateTsDemux();

/// Takes the settings and resets. What lies beyond `length` is read as zero.
HRESULT ConfigureTsDemux(CTsDemux* demux, const DemuxSettings* settings, size_t length = sizeof(DemuxSettings));

/// Forgets the continuity counters and every partial packet, section and unit. Filters and settings stay.
HRESULT ResetTsDemux(CTsDemux* demux);

/// The demultiplexer owns the filter; `filter`, which may be null, receives its handle. Of two filters on one PID
/// the later is called first. E_FAIL when the mode, the type or the PID is not usable, or there is no callback.
HRESULT AddTsDemuxFilter(CTsDemux* demux, const DemuxFilterInfo* info, size_t length = sizeof(DemuxFilterInfo),
                         CPidFilter** filter = nullptr);

HRESULT RemoveTsDemuxFilter(CTsDemux* demux, CPidFilter* filter);
HRESULT RemoveAllTsDemuxFilters(CTsDemux* demux);

/// The stream may be cut anywhere. Damaged data is passed over and not reported.
HRESULT PushTsDemuxData(CTsDemux* demux, ByteSpan bytes);

}  // namespace zvmp::si
