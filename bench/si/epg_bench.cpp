#include <malloc.h>

#include <cstdlib>

#include "../../tests/si/capture_tables.h"
#include "../../tests/si/epg_broadcast.h"
#include "dvbpsi_guide.h"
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

// The open DVB captures, each with the tables that it lacks for a list: the same bytes for both readers.
constexpr const char* kDvbCaptures[] = {"dvbt-czech", "dvbt-france", "dvbt-hungary-eit", "dvbt-italy",
                                        "dvbt-taiwan"};

struct CaptureRun {
  Bytes stream;
  size_t events = 0;  ///< Distinct events of the capture's services, as independent decoders count them.
};

/// The PAT of the capture's services. A capture that starts between two of its PATs has events first that a
/// receiver takes only once it knows the services; with this before it, one pass gives every event to both readers.
Bytes LeadingPat(const test::Capture& capture) {
  namespace air = broadcast;
  air::Pat pat{static_cast<uint16_t>(capture.transport_stream_id.value())};
  for (const test::CapturedService& service : capture.services)
    pat.programs.push_back({static_cast<uint16_t>(service.service_id), test::PmtPidOf(capture, service)});
  air::Multiplex stream;
  stream.AddSection(air::kPatPid, Section(pat));
  return stream.Take();
}

const CaptureRun& CaptureStream(const std::string& name) {
  static std::map<std::string, CaptureRun> runs;
  CaptureRun& run = runs[name];
  if (run.stream.empty()) {
    const test::Capture capture = test::ReadCapture(name + ".ts");
    // Before, so that the events find their stream, and after, so that the PMTs find the PIDs of the capture's PAT.
    const Bytes missing = test::MissingTables(capture);
    run.stream = LeadingPat(capture);
    Append(run.stream, missing);
    Append(run.stream, capture.bytes);
    Append(run.stream, missing);
    for (const test::CapturedService& service : capture.services) run.events += service.distinct_events;
  }
  return run;
}

std::shared_ptr<CSiTableSession> OpenSession() {
  auto session = CSiTableSession::Create();
  session->Open(nullptr, nullptr, SiSessionKind::kDvb);
  return session;
}

/// Every event of every service, with its texts.
size_t ExportAll(CSiTableSession& session) {
  session.RefreshServiceList();
  size_t events = 0;
  for (size_t i = 0; i < session.ServiceCount(); ++i) events += session.GetEvents(i)->size();
  return events;
}

/// A pass that left events out would be quicker, so it counts as failed.
void ExpectEvery(benchmark::State& state, const CaptureRun& run, size_t events) {
  if (events != run.events) state.SkipWithError("not every event of the capture was exported");
}

/// A new session for each pass.
void ColdPass(benchmark::State& state, const std::string& name) {
  const CaptureRun& run = CaptureStream(name);
  for (auto _ : state) {
    const auto session = OpenSession();
    session->PushData(run.stream);
    ExpectEvery(state, run, ExportAll(*session));
  }
}

/// The same tables again, as they come round.
void WarmPass(benchmark::State& state, const std::string& name) {
  const CaptureRun& run = CaptureStream(name);
  const auto session = OpenSession();
  session->PushData(run.stream);
  for (auto _ : state) {
    session->PushData(run.stream);
    ExpectEvery(state, run, ExportAll(*session));
  }
}

void DvbPsiPass(benchmark::State& state, const std::string& name) {
  static bench::IconvTexts texts;
  const CaptureRun& run = CaptureStream(name);
  for (auto _ : state) {
    bench::DvbPsiGuide guide(texts);
    guide.Push(run.stream);
    // It converts the present and following events again where the schedule has them too.
    if (guide.Events().size() < run.events) state.SkipWithError("libdvbpsi gave fewer events than the capture has");
  }
}

const bool kCapturePasses = [] {
  const auto with = [](auto pass, const std::string& name) {
    return [pass, name](benchmark::State& state) { pass(state, name); };
  };
  for (const std::string name : kDvbCaptures) {
    bench::AddRatio("EPG cold pass of " + name + " / libdvbpsi with iconv", with(ColdPass, name),
                    with(DvbPsiPass, name), 1.0);
  }
  // The capture with the long schedule, against libdvbpsi's first pass.
  const std::string czech = kDvbCaptures[0];
  bench::AddRatio("EPG warm pass of " + czech + " / libdvbpsi with iconv", with(WarmPass, czech),
                  with(DvbPsiPass, czech), 0.17);
  return true;
}();

ZVMP_RATIO("EPG load and export, 2,000 / 200 events a service", LoadAndExport<2000>, LoadAndExport<200>, 20);
ZVMP_RATIO("EPG repeated cycle / first cycle", RepeatedCycle, FirstCycle, 0.1);
ZVMP_FIGURE("EPG store and cache / bytes of the sections", StoreToSectionBytes, 4);

}  // namespace
}  // namespace zvmp::si
