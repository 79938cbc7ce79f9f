// ATSC-M/H on a tuner whose scans the control runs.
#pragma once

#include "tvcontrol/atscmh/atscmh_control.h"

namespace zvmp {

/// On every channel that locks, the scan thread feeds the engine with the guide of each IP platform.
class ChipModeControl final : public CATSCMHControl {
 public:
  explicit ChipModeControl(const ControlSetup& setup) : CATSCMHControl(setup) {}

  HRESULT LoadChannelList(const char16_t* folder) override;
  HRESULT DeleteChannelList(const char16_t* folder) override;

 private:
  /// The platform whose guide is arriving.
  struct Feed {
    ServiceGuideEntry entry;
    platform::Event complete;
  };
  enum class GuideOutcome { kComplete, kMissed, kFilterRefused };

  HRESULT LaunchScan(Scan& scan, const Range& range) override;
  void OnScanStep(Scan& scan, HRESULT result, const TuneLocator* locator) override;
  void OnScanEnded(const ScanPtr& scan, HRESULT result, const TuneLocator*) override;
  HRESULT OnIpData(const IpFilterRecord& filter, ByteSpan datagram) override;
  std::optional<Bytes> SerializeServices() override;
  HRESULT DeserializeServices(ByteSpan payload) override;

  void AcquireGuidePlatforms(Scan& scan, TuneLocator locator);
  GuideOutcome FeedGuide(Scan& scan, const ServiceGuideEntry& entry);
  void PrepareEngine();
  /// Lists the platform whose guide the engine holds, and answers the number of its services.
  uint32_t AddPlatform(const ServiceGuideEntry& entry);
  void ForgetPlatforms();

  /// Held while the engine is prepared for a platform or fed, so that it is fed only that platform's datagrams.
  std::mutex feed_mutex_;
  std::shared_ptr<Feed> feed_;
  /// Those whose services are in the guide.
  Shared<std::vector<ServiceGuideEntry>> platforms_;
};

}  // namespace zvmp
