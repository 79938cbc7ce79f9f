#include "si/epg/section_filters.h"

#include "framework/scoped_value.h"

namespace zvmp::si {

SectionFilters::SectionFilters(PidSpan pids, Deliver deliver) : deliver_(std::move(deliver)) {
  const DemuxSettings settings{.mode = kDemuxTransportStream, .owner = this};
  ConfigureTsDemux(demux_.get(), &settings);
  AddPidFilters(pids);
}

void SectionFilters::AddPidFilters(PidSpan pids) {
  for (const uint32_t pid : pids) {
    if (pid >= kPidCount || filtered_[pid]) continue;
    const DemuxFilterInfo info{.type = kDemuxFilterSection, .pid = pid, .callback = OnSection, .context = this};
    filtered_[pid] = Succeeded(AddTsDemuxFilter(demux_.get(), &info));
  }
}

void SectionFilters::Push(ByteSpan bytes) {
  if (pushing_) return;
  const ScopedValue pushing(pushing_, true);
  PushTsDemuxData(demux_.get(), bytes);
}

int32_t SectionFilters::OnSection(void* context, uint32_t pid, uint32_t, const uint8_t*, const uint8_t* payload,
                                  int32_t length, const void*, uint32_t) {
  if (payload != nullptr && length > 0) {
    static_cast<SectionFilters*>(context)->deliver_({payload, static_cast<size_t>(length)}, pid);
  }
  return 0;
}

}  // namespace zvmp::si
