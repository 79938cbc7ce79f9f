// The control for ATSC-M/H, whose guide comes from a module: see zvmp/modules/service_guide.h.
#pragma once

#include "tvcontrol/atscmh/guide_engine.h"
#include "tvcontrol/atscmh/record_fetcher.h"
#include "tvcontrol/ip/ip_datacast_control.h"

namespace zvmp {

/// What its two modes share. In both, a scan that has sent its last event goes on until `StopScan`.
class CATSCMHControl : public IpDatacastControl {
 public:
  HRESULT Connect(const char16_t* text) override;
  HRESULT SaveChannelList(const char16_t* folder) override;

 protected:
  explicit CATSCMHControl(const ControlSetup& setup) : IpDatacastControl(setup, SOURCE_TYPE_ATSC_MH) {}

  void OnDisconnected() override;
  HRESULT StopService() override;
  /// On the thread of `engine_`.
  virtual void OnEngineEvent(const GuideEngine::Report& report);

  /// Adds those of the engine's present guide that are not listed yet, and answers their number. With a locator
  /// they are complete; without, they get theirs and their components when they are selected.
  uint32_t BuildServicesFromRecords(const std::optional<TuneLocator>& locator);
  void StopServiceOnEngine(ITVService* service);

  GuideEngine engine_;
  /// For the guide that the engine holds.
  Shared<std::shared_ptr<CEsgRecordFetcher>> fetcher_;

 private:
  ComPtr<CTVService> FindService(const CEsgRecordFetcher& fetcher, const ServiceGuideRecord& record) const;
  void UpdateProgramsFromRecords();
};

/// In the mode that the context's name calls for.
ComPtr<DigitalTVControl> MakeAtscMhControl(const ControlSetup& setup);

}  // namespace zvmp
