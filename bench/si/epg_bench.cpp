#include <malloc.h>

#include <cstdlib>

#include "../../tests/si/epg_broadcast.h"
#include "si/epg/si_table_session.h"
#include "support/ratio.h"

namespace zvmp::si {
namespace {

constexpr uint16_t kServices = 64;
/// Real events have longer texts, which only make the store's own share smaller.
constexpr size_t kTextSize = 60;

test::Sections Cycle(uint16_t events) { return test::DvbMultiplex{kServices, events, kTextSize}.All(); }

/// As a control opens it: with a cache, which holds a copy of every section.
std::shared_ptr<CSiTableSession> Load(ByteSpan stream) {
  const auto session = CSiTableSession::Create();
  session->Open(nullptr, nullptr, SiSessionKind::kDvb);
  session->SetCacheFolder(u"never written");
  session->PushData(stream);
  if (session->StateCode() != SiClientCode::kEventsComplete) std::abort();
  return session;
}

template <uint16_t kEvents>
void LoadAndExport(benchmark::State& state) {
  const Bytes stream = Packets(Cycle(kEvents));
  for (auto _ : state) {
    // Both sizes start from a cold heap. Left alone, the allocator keeps the small run's pages and not the large's.
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
    const auto session = Load(stream);
    session->RefreshServiceList();
    if (session->GetEventCount(kServices - 1) != kEvents) std::abort();
  }
}

constexpr uint16_t kUsualEvents = 500;

void FirstCycle(benchmark::State& state) {
  const Bytes stream = Packets(Cycle(kUsualEvents));
  for (auto _ : state) {
    auto session = Load(stream);
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}

void RepeatedCycle(benchmark::State& state) {
  const Bytes stream = Packets(Cycle(kUsualEvents));
  const auto session = Load(stream);
  for (auto _ : state) session->PushData(stream);
}

double HeapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

double StoreToSectionBytes() {
  const test::Sections sections = Cycle(2000);
  double section_bytes = 0;
  for (const test::OnAir& sent : sections) section_bytes += static_cast<double>(sent.section.size());
  const Bytes stream = Packets(sections);
  const double before = HeapInUse();
  const auto session = Load(stream);
  return (HeapInUse() - before) / section_bytes;
}

ZVMP_RATIO("EPG load and export, 2,000 / 200 events a service", LoadAndExport<2000>, LoadAndExport<200>, 20);
ZVMP_RATIO("EPG repeated cycle / first cycle", RepeatedCycle, FirstCycle, 1.0 / 3);
ZVMP_FIGURE("EPG store and cache / bytes of the sections", StoreToSectionBytes, 4);

}  // namespace
}  // namespace zvmp::si
