/*
 * Adapts the common table scan to DVB-T by its PIDs, its service class and its waits. Opening a
 * session asks it to wait for the NIT, and that choice later sets how long `WaitServiceTables`
 * allows.
 */
#include "tvcontrol/dvbt/dvbt_control.h"

namespace zvmp {
namespace {

// The NIT may come only every ten seconds (ETSI TR 101 211, 4.4).
constexpr Milliseconds kWaitWithNit = 15000ms;
constexpr Milliseconds kWaitWithoutNit = 3000ms;

constexpr uint32_t kTablePids[] = {kEitPid, kSdtPid, kNitPid};
constexpr uint32_t kPlayingPids[] = {kSdtPid, kEitPid};
constexpr TsProfile kProfile = {.table_pids = kTablePids, .playing_pids = kPlayingPids, .sorts_by_channel = true};

}  // namespace

CDVBTControl::CDVBTControl(const ControlSetup& setup)
    : TableScanControl(setup, SourceKindOf(setup.source_type), kProfile, DtvType::kDvbt, u"ScanConfigDVBT.ini") {}

ComPtr<CTVService> CDVBTControl::NewServiceObject() { return MakeObject<CDVBTTVService>(); }

MultiplexPtr CDVBTControl::OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder) {
  const auto multiplex = CTSBroadcastControl::OpenSiSession(locator, cache_folder);
  // The NIT has the channel numbers.
  if (multiplex) multiplex->Session().SetWaitForNit(true);
  return multiplex;
}

bool CDVBTControl::WaitServiceTables(Multiplex& multiplex, platform::Event& abort) {
  const Milliseconds timeout = multiplex.Session().WaitsForNit() ? kWaitWithNit : kWaitWithoutNit;
  // A wait that fails, by timeout or abort, ends things here only under `strict_table_wait_`.
  // Otherwise the list is refreshed from what has arrived, and the multiplex counts if it has
  // audio or video.
  if (!WaitFor(multiplex.services_known, abort, timeout) && strict_table_wait_) return false;
  multiplex.Session().RefreshServiceList();
  return multiplex.HasAudioOrVideo();
}

}  // namespace zvmp
