// The control for DVB-H.
#pragma once

#include "tvcontrol/dvbh/esg_reception.h"
#include "tvcontrol/ip/ip_datacast_control.h"

namespace zvmp {

/// A scan has two parts. The device looks for a multiplex, and stays on it. Then, with the control idle again, a
/// thread acquires the guide of each IP platform there and sends the scan's last event.
class CDVBHControl final : public IpDatacastControl {
 public:
  explicit CDVBHControl(const ControlSetup& setup) : IpDatacastControl(setup, SOURCE_TYPE_DVBH) {}

 private:
  void OnDisconnected() override { AwaitAcquisition(); }
  /// A frequency range, whose step of 0 would name no frequency to try.
  bool TakesRange(const Range& range) const override {
    return range.step != 0 && TunerHolds(range.start, range.end);
  }
  HRESULT LaunchScan(Scan& scan, const Range& range) override;
  void OnScanStep(Scan& scan, HRESULT result, const TuneLocator*) override;
  void OnScanEnded(const ScanPtr& scan, HRESULT result, const TuneLocator* locator) override;
  void AwaitAcquisition() override { acquisition_thread_.Stop(); }
  HRESULT OnIpData(const IpFilterRecord& filter, ByteSpan datagram) override;

  bool StartEsgAcquisition(const ScanPtr& scan, const TuneLocator& multiplex);
  HRESULT AcquirePlatforms(Scan& scan, TuneLocator multiplex);
  /// Nothing when the guide does not come in time. Either way no filter stays open.
  std::optional<EsgStore> AcquireEsgPlatform(Scan& scan, uint32_t platform_id);
  bool ReceiveGuide(Scan& scan, uint32_t platform_id, EsgReception& reception);
  void AddEsgServices(Scan& scan, const std::u16string& base_text, EsgStore& store);
  HRESULT AcquireSdpPlatform(Scan& scan, IDVBHSourceDevice& device, const std::u16string& base_text);
  void AddScannedService(Scan& scan, CTVService& service);

  Shared<std::shared_ptr<EsgReception>> reception_;
  platform::Thread acquisition_thread_;
};

}  // namespace zvmp
