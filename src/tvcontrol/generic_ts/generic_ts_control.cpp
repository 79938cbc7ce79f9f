/*
 * Plays a transport-stream file as if it were a tuner. `Connect` stores the name, and once the
 * device exists `OnDeviceCreated` scans the file through it and selects the first service.
 * Subtitle calls go to the base first and fall back to the caption list.
 */
#include "tvcontrol/generic_ts/generic_ts_control.h"

#include "guide/isdbt_service.h"
#include "platform/file_system.h"

namespace zvmp {
namespace {

constexpr Milliseconds kServiceTablesWait = 3000ms;
constexpr Milliseconds kLanguageWait = 1000ms;

constexpr uint32_t kTablePids[] = {kEitPid, kOneSegmentEitPid, kSdtPid, kNitPid, kPsipBasePid};
// A one-segment stream may have no PAT: its PMTs are on the first eight of these (ARIB TR-B14).
constexpr uint32_t kProgramPids[] = {0x1FC8, 0x1FC9, 0x1FCA, 0x1FCB,         0x1FCC,
                                     0x1FCD, 0x1FCE, 0x1FCF, kWholeStreamPid};
constexpr uint32_t kPlayingPids[] = {kSdtPid, kEitPid, kOneSegmentEitPid, kPsipBasePid};
// `pids_without_pmt` takes the first eight of the nine program PIDs, leaving out
// `kWholeStreamPid`, which must therefore stay last.
constexpr TsProfile kProfile = {.table_pids = kTablePids,
                                .program_pids = kProgramPids,
                                .playing_pids = kPlayingPids,
                                .pids_without_pmt = std::span(kProgramPids).first(std::size(kProgramPids) - 1),
                                .uses_cache = false};

}  // namespace

CGenericTSControl::CGenericTSControl(const ControlSetup& setup)
    : CTSBroadcastControl(setup, SOURCE_TYPE_GENERIC_TS, kProfile) {}

// The richest kind, which takes whatever tables the file has.
ComPtr<CTVService> CGenericTSControl::NewServiceObject() { return MakeObject<CIsdbtTVService>(); }

HRESULT CGenericTSControl::Connect(const char16_t* file) {
  return Guarded([&] {
    // Stored before the base connects, because `ScanStreamFile` reads the name once the device is
    // created.
    file_.Set(std::u16string(TextOrEmpty(file)));
    return CTSBroadcastControl::Connect(file);
  });
}

HRESULT CGenericTSControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  // The host may not replace this callback, since `ScanStreamFile` gives the device the one that
  // supplies the file's name.
  return id == DTVPROP_DeviceCallback ? E_NOTIMPL : CTSBroadcastControl::SetProperty(id, data, size);
}

HRESULT CGenericTSControl::OnDeviceCreated(IUnknown* device) {
  if (const HRESULT bound = CTSBroadcastControl::OnDeviceCreated(device); Failed(bound)) return bound;
  // Even a success code other than S_OK stops here, so no service is selected then.
  if (const HRESULT scanned = ScanStreamFile(); scanned != S_OK) return scanned;
  const HRESULT selected = SelectServiceByIndex(0);
  return Failed(selected) ? selected : S_OK;
}

HRESULT CGenericTSControl::ScanStreamFile() {
  const std::u16string file = file_.Get();
  if (file.empty() || !platform::PathExists(file)) return E_ACCESSDENIED;
  const auto device = TsDevice();
  if (!device) return E_FAIL;
  device->SetValue(DTVPROP_DeviceCallback, file_.Provider());
  return ScanNamedStream();
}

bool CGenericTSControl::WaitServiceTables(Multiplex& multiplex, platform::Event& abort) {
  // The language wait is optional and its result unused, so the two waits take at most 4 s. If the
  // tables do not come, the list is not refreshed, but a stream with audio or video still passes.
  if (WaitFor(multiplex.services_known, abort, kServiceTablesWait)) {
    // The language says how the names are coded.
    WaitFor(multiplex.language_known, abort, kLanguageWait);
    multiplex.Session().RefreshServiceList();
  }
  return multiplex.HasAudioOrVideo();
}

HRESULT CGenericTSControl::GetSubtitleComponents(ITVService* service, IEnumComponents** out) {
  if (out == nullptr) return E_INVALIDARG;
  ComPtr<IEnumComponents> subtitles;
  const HRESULT result = CTSBroadcastControl::GetSubtitleComponents(service, subtitles.Put());
  // S_FALSE from the base means it has no subtitles. `SelectSubtitleComponent` follows the same
  // rule, so a choice reaches the list that offered it.
  if (result == S_FALSE) return Guarded([&] { return captions_.Enumerate(service, out); });
  *out = subtitles.Detach();
  return result;
}

HRESULT CGenericTSControl::SelectSubtitleComponent(ITVService* service, IComponent* component) {
  const HRESULT result = CTSBroadcastControl::SelectSubtitleComponent(service, component);
  return result == S_FALSE ? Guarded([&] { return captions_.Select(service, component); }) : result;
}

}  // namespace zvmp
