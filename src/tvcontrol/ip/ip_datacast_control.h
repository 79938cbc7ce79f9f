// What the DVB-H and ATSC-M/H controls share: the device, the frame of a scan, and playback.
#pragma once

#include "tvcontrol/digital_tv_control.h"
#include "tvcontrol/ip/ip_playback.h"

namespace zvmp {

/// Its subclasses differ in where the guide comes from.
class IpDatacastControl : public DigitalTVControl {
 public:
  /// With a text, the connection is reported only after a scan for what the text names.
  HRESULT Connect(const char16_t* text) override;
  HRESULT Disconnect() override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  HRESULT GetMediaSample(const void* format, uint32_t size, StreamDescriptor* out) override;
  int32_t ReadData(uintptr_t kind, uint32_t* size, const uint8_t** data) override;

  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) final;
  HRESULT StopScan() final;

 protected:
  using ScanPtr = std::shared_ptr<Scan>;
  struct Range {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t step = 0;
  };

  static constexpr uint32_t kMostPlatforms = 8;
  /// For the guide of one platform.
  static constexpr Milliseconds kGuideTimeLimit = 120s;

  using DigitalTVControl::DigitalTVControl;

  HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) override;
  HRESULT PlayService(ITVService* service) override;
  HRESULT StopService() override;
  /// The guide's times do not follow the setting; it need only be readable.
  HRESULT ApplyTimeOffsetSetting() override { return settings_.Number(kSettingLocalTimeOffset) ? S_OK : E_FAIL; }
  /// The last step of `Disconnect`, when the scan has ended and the device is closed.
  virtual void OnDisconnected() = 0;

  /// Whether a scan needs the control of the tuner.
  virtual bool ScansThroughDevice() const { return true; }
  /// Whether the host's `ScanRange` may scan this range; E_INVALIDARG, before the guide is touched, if not.
  virtual bool TakesRange(const Range&) const { return true; }
  /// Gets a scan going that has just begun. Whoever sends its last event sets `ended`.
  virtual HRESULT LaunchScan(Scan& scan, const Range& range) = 0;
  HRESULT LaunchDeviceScan(Scan& scan, const Range& range);
  /// On the device's scan thread.
  virtual void OnScanStep(Scan&, HRESULT, const TuneLocator*) {}
  virtual void OnScanEnded(const ScanPtr&, HRESULT, const TuneLocator*) {}
  /// Waits for what a stopped scan still does after the device's part, unless that is the calling thread.
  virtual void AwaitAcquisition() {}
  /// `StopScan` for this scan, which may be null, and for no later one.
  virtual void FinishScan(const ScanPtr& scan);

  /// A filter whose datagrams go to `OnIpData`, on the tuner's thread.
  IpFilterRecord GuideFilter(uint32_t platform_id, std::string_view address, uint32_t port);
  virtual HRESULT OnIpData(const IpFilterRecord&, ByteSpan) { return E_NOTIMPL; }
  /// False when the time has run out, the scan is stopped or the control is closing.
  bool WaitInScan(platform::Event& event, Scan& scan, const platform::Deadline& deadline);

  SharedIpDevice ip_device_;
  IpPlayback playback_{ip_device_, pipe_.data_source};

 private:
  HRESULT OnDeviceCreated(IUnknown* device);
  HRESULT ConnectScan();
  HRESULT StartScan(const Range& range, uintptr_t cookie, IEventSink* sink, ScanPtr& scan);
  void OnScanEvent(DeviceScanEvent event, HRESULT result, const TuneLocator* locator);
  void EndScanIfCurrent(const ScanPtr& scan);

  void OnTuneDone(HRESULT result);
  HRESULT Retune();
  HRESULT OpenServiceStreams();
  HRESULT CloseServiceStreams();

  Shared<std::optional<std::u16string>> connect_text_;
  Shared<DeviceNameCallback> device_callback_;
  /// How the last scan to connect ended.
  std::atomic<HRESULT> connect_scan_result_ = E_FAIL;
  /// Until the device reports the end of its scan.
  std::atomic<bool> device_scans_ = false;
  /// Keeps the end of one scan from ending the next.
  std::mutex scan_end_mutex_;
};

}  // namespace zvmp
