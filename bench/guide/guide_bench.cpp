// Ten times the programs may cost at most thirty times as much: linear, with room for the caches.
#include "broadcast/descriptors.h"
#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "guide/ts_service.h"
#include "support/ratio.h"

namespace zvmp {
namespace {

using namespace broadcast;

constexpr uint16_t kFew = 200;
constexpr uint16_t kMany = 2000;
constexpr double kLimit = 30;
constexpr char16_t kBaseText[] = u"DVB-T://474000KHz/8000KHz/?";

// A session that holds one service with `count` programs of five minutes, back to back. 2,000 of
// them span 10,000 minutes, a little under seven days.
std::shared_ptr<si::CSiTableSession> SessionWithEvents(uint16_t count) {
  constexpr uint16_t kId = 1;
  constexpr uint16_t kPmtPid = 0x100;
  constexpr std::chrono::minutes kLength{5};
  Eit eit = {kId, kId, kId};
  for (uint16_t i = 0; i < count; ++i) {
    // The number i serves as event id and sets the start: event 12 begins 60 minutes after the
    // first.
    eit.events.push_back(
        {i, MakeTime(2030, 1, 1) + i * kLength, kLength,
         ShortEventDescriptor("eng", "Program " + std::to_string(i), "A line or so about what it shows.")});
  }
  Multiplex multiplex;
  multiplex.AddSection(kPatPid, Section(Pat{kId, {{kId, kPmtPid}}}))
      .AddSection(kPmtPid, Section(Pmt{kId, 0x101, {}, {{kMpeg2VideoStream, 0x101}, {kMpegAudioStream, 0x102}}}))
      .AddSection(kSdtPid, Section(Sdt{kId, kId, {{kId, ServiceDescriptor(kTelevisionService, "", "One")}}}))
      .AddSections(kEitPid, ScheduleSections(eit));

  auto session = si::CSiTableSession::Create();
  session->Open(nullptr, nullptr, si::SiSessionKind::kDvb);
  session->PushData(multiplex.Take());
  session->RefreshServiceList();
  return session;
}

using Work = void (*)(CTSTVService&, si::CSiTableSession&);

// The session and a filled service are made once, outside the timing, and shared by all passes.
// Work that changes the service therefore meets what the pass before left.
bench::Benchmark With(uint16_t programs, Work work) {
  return [=](benchmark::State& state) {
    const auto session = SessionWithEvents(programs);
    const auto service = MakeObject<CDVBTTVService>();
    service->Fill(kBaseText, *session, 0);
    // A service with too few programs would make the work look cheap, so the run is given up
    // instead.
    if (service->GetProgramCount() != programs) return state.SkipWithError("the service lacks programs");
    for ([[maybe_unused]] auto _ : state) work(*service, *session);
  };
}

// Ignores the service that With has filled and makes a new one, so that each pass fills from
// nothing.
void Fill(CTSTVService&, si::CSiTableSession& session) {
  MakeObject<CDVBTTVService>()->Fill(kBaseText, session, 0);
}

// The flag is a template parameter because Work is a plain function pointer with no room for
// another argument.
template <bool kRebuild>
void Refresh(CTSTVService& service, si::CSiTableSession& session) {
  uint32_t flags = 0;
  service.Refresh(session, CTSTVService::kOwnEntry, flags, kRebuild);
}

void Walk(CTSTVService& service, si::CSiTableSession&) {
  const auto programs = ObjectOf(service, &ITVService::EnumPrograms);
  while (const auto program = NextItem(programs.Get())) {
    const auto schedules = ObjectOf(*program, &ITVProgram::EnumSchedules);
    // DoNotOptimize keeps the compiler from dropping start times that nobody uses.
    while (const auto schedule = NextItem(schedules.Get()))
      benchmark::DoNotOptimize(ValueOf(*schedule, &ITVSchedule::GetStart));
  }
}

// `With` runs its set-up apart for each size, so the quotient compares the work alone.
ZVMP_RATIO("filling 2,000 programs / 200", With(kMany, Fill), With(kFew, Fill), kLimit);
ZVMP_RATIO("rebuilding 2,000 programs / 200", With(kMany, Refresh<true>), With(kFew, Refresh<true>), kLimit);
ZVMP_RATIO("updating 2,000 programs / 200", With(kMany, Refresh<false>), With(kFew, Refresh<false>), kLimit);
ZVMP_RATIO("walking 2,000 programs / 200", With(kMany, Walk), With(kFew, Walk), kLimit);

}  // namespace
}  // namespace zvmp
