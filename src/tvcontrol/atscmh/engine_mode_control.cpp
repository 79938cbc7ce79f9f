#include "tvcontrol/atscmh/engine_mode_control.h"

#include "guide/ip_components.h"
#include "platform/file.h"

namespace zvmp {
namespace {

constexpr size_t kLargestSdpFile = 2048;

std::optional<Bytes> ReadSdpFile(const std::string& path) {
  platform::File file(path, platform::File::kRead);
  if (!file) return std::nullopt;
  Bytes text(kLargestSdpFile);
  text.resize(file.Read(text).value_or(0));
  return text;
}

}  // namespace

HRESULT EngineModeControl::LaunchScan(Scan&, const Range&) {
  fetcher_.Set(nullptr);
  for (const auto stale : {ServiceGuideEvent::kScanProgress, ServiceGuideEvent::kScanComplete})
    engine_.Forget(stale);
  return engine_.Get() != nullptr && engine_.Get()->StartScan() == ZVMP_OK ? S_OK : E_FAIL;
}

void EngineModeControl::ReportScan(const GuideEngine::Report& report) {
  const auto scan = CurrentScan();
  if (!scan) return;
  const bool complete = report.event == ServiceGuideEvent::kScanComplete;
  scan->ChangeStatus([&](ScanStatus& status) {
    status.percent = complete ? kScanDonePercent : std::min(report.percent, kScanDonePercent);
    if (!complete) status.channel = report.channel;
  });
  scan->Report(complete ? ZVMP_EV_DTV_ScanComplete : ZVMP_EV_DTV_ScanStepDone, S_OK);
  if (complete) scan->ended.Set();
}

void EngineModeControl::FinishScan(const ScanPtr& scan) {
  if (!closing_.IsSet() && !state_.Is(DTVState::kDetached)) BuildServicesFromRecords(std::nullopt);
  CATSCMHControl::FinishScan(scan);
}

HRESULT EngineModeControl::LoadChannelList(const char16_t*) {
  if (state_.Is(DTVState::kDetached)) return E_FAIL;
  return Guarded([&] {
    BuildServicesFromRecords(std::nullopt);
    return S_OK;
  });
}

HRESULT EngineModeControl::PlayService(ITVService* service) {
  const auto ours = Query<CTVService>(service);
  if (!ours || engine_.Get() == nullptr) return E_POINTER;
  engine_.Forget(ServiceGuideEvent::kServiceDescribed);
  selected_.Set(ours);
  return SelectServiceOnEngine();
}

HRESULT EngineModeControl::SelectServiceOnEngine() {
  const auto service = selected_.Get();
  if (!service) return E_FAIL;
  return engine_.Get()->SelectService(service->Id1(), service->Number(), kServiceSelectOption) == ZVMP_OK ? S_OK
                                                                                                          : E_FAIL;
}

// The engine has the service from its selection on, and so before it is the current one.
HRESULT EngineModeControl::StopService() {
  if (const auto service = selected_.Exchange(nullptr)) StopServiceOnEngine(service->AsService());
  // Past CATSCMHControl, which would stop the current service at the engine a second time.
  return IpDatacastControl::StopService();  // NOLINT(bugprone-parent-virtual-call)
}

void EngineModeControl::OnEngineEvent(const GuideEngine::Report& report) {
  switch (report.event) {
    case ServiceGuideEvent::kScanProgress:
    case ServiceGuideEvent::kScanComplete: ReportScan(report); break;
    case ServiceGuideEvent::kServiceDescribed: PlaySdpService(report.sdp_path); break;
    case ServiceGuideEvent::kSelectAgain: SelectServiceOnEngine(); break;
    default: CATSCMHControl::OnEngineEvent(report);
  }
}

void EngineModeControl::PlaySdpService(const std::string& sdp_path) {
  const auto service = selected_.Get();
  if (!service) return;
  // A service that is described again starts again, and stays selected at the engine.
  // Only the streams: the engine keeps the service selected.
  if (CurrentService()) IpDatacastControl::StopService();  // NOLINT(bugprone-parent-virtual-call)
  // The tuner is given the file's name even when the control cannot read the file: the tuner may know it.
  const TuneLocator locator = TuneLocator::FromName(ToUtf16(sdp_path));
  service->SetPrimaryLocator(&locator);
  if (const auto text = ReadSdpFile(sdp_path)) {
    if (const auto streams = esg::ParseSdpStreams(AsText(*text)); !streams.empty())
      SetSdpStreamComponents(*service, streams, SdpDialect::kAtscMh);
  }
  IpDatacastControl::PlayService(service->AsService());
  // The host may have stopped it meanwhile.
  if (selected_.Get() != service && CurrentService() == service->AsService())
    IpDatacastControl::StopService();  // NOLINT(bugprone-parent-virtual-call): the engine's part is done
}

}  // namespace zvmp
