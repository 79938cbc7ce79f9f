// ATSC-M/H with a guide engine that scans by itself.
#pragma once

#include "tvcontrol/atscmh/atscmh_control.h"

namespace zvmp {

/// The services are read at `StopScan` and at `LoadChannelList`. One that is selected begins to play when the
/// engine has described it.
class EngineModeControl final : public CATSCMHControl {
 public:
  explicit EngineModeControl(const ControlSetup& setup) : CATSCMHControl(setup) {}

  /// The engine keeps the list, so the folder does not count.
  HRESULT LoadChannelList(const char16_t*) override;

 private:
  bool ScansThroughDevice() const override { return false; }
  HRESULT LaunchScan(Scan&, const Range&) override;
  void FinishScan(const ScanPtr& scan) override;
  HRESULT PlayService(ITVService* service) override;
  HRESULT StopService() override;
  void OnEngineEvent(const GuideEngine::Report& report) override;

  void ReportScan(const GuideEngine::Report& report);
  HRESULT SelectServiceOnEngine();
  void PlaySdpService(const std::string& sdp_path);

  Shared<ComPtr<CTVService>> selected_;
};

}  // namespace zvmp
