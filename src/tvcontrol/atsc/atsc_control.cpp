/*
 * Adapts the shared transport-stream control to ATSC, scanning RF channels and keeping the PSIP
 * tables of the played multiplex coming in. PSIP PIDs reach the tuner by two paths:
 * StartServiceFilters adds those known when playback starts, and OnSIParserEvent requests those
 * announced later.
 */
#include "tvcontrol/atsc/atsc_control.h"

#include "guide/atsc_service.h"

namespace zvmp {
namespace {

constexpr uint32_t kLowestChannel = 2;
constexpr uint32_t kHighestChannel = 69;
constexpr Milliseconds kChannelTableWait = 3000ms;

constexpr uint32_t kTablePids[] = {kPsipBasePid};
constexpr uint32_t kPlayingPids[] = {kEitPid, kPsipBasePid};
constexpr TsProfile kProfile = {.table_pids = kTablePids, .playing_pids = kPlayingPids, .sets_scan_mode = false};

}  // namespace

CATSCControl::CATSCControl(const ControlSetup& setup) : ControlExtension(setup, SOURCE_TYPE_ATSC, kProfile) {}

ComPtr<CTVService> CATSCControl::NewServiceObject() { return MakeObject<CATSCTVService>(); }

HRESULT CATSCControl::ScanRange(uint32_t first, uint32_t last, uint32_t counted, uintptr_t cookie,
                                IEventSink* sink) {
  // The plan counts channels 2 to 69 only: a request for 1 to 80 is planned as 2 to 69, and 75 to
  // 80 as the single channel 69.
  const uint32_t from = std::clamp(first, kLowestChannel, kHighestChannel);
  const uint32_t to = std::clamp(last, kLowestChannel, kHighestChannel);
  const ScanStatus plan = {.step_count = StepCountOf(from, to, 1), .channel = counted != 0 ? from : 0};
  return StartScan(plan, cookie, sink, [&](ITSBroadcastSourceDevice& device) {
    const auto atsc = Query<IATSCSourceDevice>(&device);
    return atsc ? atsc->ScanChannels(first, last) : E_NOINTERFACE;
  });
}

void CATSCControl::OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) {
  // Another multiplex may report its PIDs too, but only those of the one being played are
  // requested.
  if (code == si::SiClientCode::kPsipPids && playback_.multiplex.Get().get() == &multiplex)
    reports_.RequestPids(std::get<si::PidSpan>(data), PidKind::kPsip);
  // The base gets each event, also the one handled above.
  CTSBroadcastControl::OnSIParserEvent(multiplex, code, data);
}

bool CATSCControl::WaitServiceTables(Multiplex& multiplex, platform::Event& abort) {
  // After 3000 ms without the table, or on an abort, the list is not refreshed, yet the multiplex
  // still counts if it has audio or video.
  if (WaitFor(multiplex.services_known, abort, kChannelTableWait)) multiplex.Session().RefreshServiceList();
  return multiplex.HasAudioOrVideo();
}

HRESULT CATSCControl::StartServiceFilters(CTSTVService& service, const Multiplex& multiplex) {
  const HRESULT result = CTSBroadcastControl::StartServiceFilters(service, multiplex);
  // An MGT may name more PIDs than the tuner has filters, which costs programs but not the picture.
  if (Succeeded(result)) playback_.pids.Add(multiplex.PsipPids(), PidKind::kPsip);
  return result;
}

}  // namespace zvmp
