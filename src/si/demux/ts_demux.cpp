#include "si/demux/ts_demux.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "si/demux/pid_filter.h"
#include "si/demux/ps_parser.h"

namespace zvmp::si {

struct CTsDemux {
  CTsDemux() { continuity.fill(kNoCounter); }

  static constexpr uint8_t kNoCounter = 0xFF;

  DemuxSettings settings;
  FilterTable filters;
  /// Each PID that has had a filter, once: a reset looks at these and not at every PID.
  std::vector<uint16_t> filtered_pids;
  std::array<uint8_t, kPidCount> continuity;
  GatherBuffer<kTsPacketSize> carry_over;
  PsParser program_stream;
};

namespace {

constexpr size_t kTsHeaderSize = 4;
constexpr uint32_t kCounterModulus = 16;
// Where the fourth header byte and the adaptation field's flags stand in `DemuxPacketFlags`.
constexpr unsigned kControlByteShift = 8;
constexpr unsigned kAdaptationFlagsShift = 16;
// The walk reads one cache line in three, which the processor's own prefetching follows poorly.
constexpr size_t kPrefetchDistance = 16 * kTsPacketSize;

template <typename Record>
Record ZeroPadded(const Record* given, size_t length) {
  Record record;
  std::memcpy(static_cast<void*>(&record), given, std::min(length, sizeof record));
  return record;
}

void DeliverPacket(ByteSpan packet, CPidFilter* filters, uint8_t& last_counter) {
  uint32_t flags = (packet[1] & (kPacketPriority | kPacketUnitStart | kPacketTransportError)) |
                   uint32_t{packet[3]} << kControlByteShift;
  const bool has_payload = (flags & kPacketHasPayload) != 0;
  size_t payload_start = kTsHeaderSize;
  if (flags & kPacketHasAdaptationField) {
    const size_t field_length = packet[kTsHeaderSize];
    payload_start += 1 + field_length;
    if (payload_start > kTsPacketSize) return;
    if (field_length > 0) flags |= uint32_t{packet[kTsHeaderSize + 1]} << kAdaptationFlagsShift;
  } else if (!has_payload) {
    return;
  }

  // The counter moves on only with a payload.
  const uint32_t counter = packet[3] % kCounterModulus;
  if (last_counter != (counter - has_payload) % kCounterModulus) flags |= kPacketDiscontinuity;
  last_counter = static_cast<uint8_t>(counter);

  const DemuxData data{
      .packet = packet, .payload = packet.subspan(has_payload ? payload_start : kTsPacketSize), .flags = flags};
  for (CPidFilter* filter = filters; filter; filter = filter->Next()) filter->OnData(data);
}

inline void DemuxTsPacket(CTsDemux& demux, ByteSpan packet) {
  const uint32_t pid = (uint32_t{packet[1]} << 8 | packet[2]) % kPidCount;
  if (CPidFilter* filters = demux.filters.First(pid)) DeliverPacket(packet, filters, demux.continuity[pid]);
}

void DemuxTsData(CTsDemux& demux, ByteSpan bytes) {
  if (!demux.carry_over.Empty()) {
    if (!demux.carry_over.FillTo(kTsPacketSize, bytes)) return;
    DemuxTsPacket(demux, demux.carry_over.Take());
  }
  while (!bytes.empty()) {
    if (bytes[0] != kTsSyncByte) {
      bytes = bytes.subspan(1);
    } else if (bytes.size() < kTsPacketSize) {
      demux.carry_over.FillTo(kTsPacketSize, bytes);
    } else {
      if (bytes.size() > kPrefetchDistance) __builtin_prefetch(&bytes[kPrefetchDistance]);
      DemuxTsPacket(demux, bytes.first(kTsPacketSize));
      bytes = bytes.subspan(kTsPacketSize);
    }
  }
}

}  // namespace

void ReleaseTsDemux::operator()(CTsDemux* demux) const { std::default_delete<CTsDemux>()(demux); }

TsDemuxPtr CreateTsDemux() { return TsDemuxPtr(std::make_unique<CTsDemux>().release()); }

HRESULT ConfigureTsDemux(CTsDemux* demux, const DemuxSettings* settings, size_t length) {
  if (!demux) return S_OK;
  if (!settings) return E_POINTER;
  demux->settings = ZeroPadded(settings, length);
  return ResetTsDemux(demux);
}

HRESULT ResetTsDemux(CTsDemux* demux) {
  if (!demux) return S_OK;
  demux->continuity.fill(CTsDemux::kNoCounter);
  demux->carry_over.Clear();
  demux->program_stream.Reset();
  for (const uint16_t pid : demux->filtered_pids) {
    for (CPidFilter* filter = demux->filters.First(pid); filter; filter = filter->Next()) filter->Reset();
  }
  return S_OK;
}

HRESULT AddTsDemuxFilter(CTsDemux* demux, const DemuxFilterInfo* info, size_t length, CPidFilter** filter) {
  if (!demux) return S_OK;
  if (!info) return E_FAIL;
  const DemuxFilterInfo whole = ZeroPadded(info, length);
  if (whole.pid >= kPidCount || !whole.callback) return E_FAIL;

  std::unique_ptr<CPidFilter> made;
  if (demux->settings.mode & kDemuxTransportStream) {
    made = CreateTsPidFilter(whole);
  } else if (demux->settings.mode & kDemuxProgramStream) {
    made = CreatePsPidFilter(whole);
  }
  if (!made) return E_FAIL;
  if (filter) *filter = made.get();
  std::vector<uint16_t>& pids = demux->filtered_pids;
  const auto pid = static_cast<uint16_t>(whole.pid);
  if (!demux->filters.First(pid) && std::ranges::find(pids, pid) == pids.end()) pids.push_back(pid);
  CPidFilter::Attach(std::move(made), demux->filters.List(pid));
  return S_OK;
}

HRESULT RemoveTsDemuxFilter(CTsDemux* demux, CPidFilter* filter) {
  if (!demux) return S_OK;
  if (!filter) return E_FAIL;
  CPidFilter::Detach(filter, demux->filters.List(filter->Info().pid));
  return S_OK;
}

HRESULT RemoveAllTsDemuxFilters(CTsDemux* demux) {
  if (!demux) return S_OK;
  demux->filters.Clear();
  demux->filtered_pids.clear();
  return S_OK;
}

HRESULT PushTsDemuxData(CTsDemux* demux, ByteSpan bytes) {
  if (!demux) return S_OK;
  if (demux->settings.mode & kDemuxTransportStream) {
    DemuxTsData(*demux, bytes);
  } else {
    demux->program_stream.DemuxPsData(bytes, demux->filters);
  }
  return S_OK;
}

}  // namespace zvmp::si
