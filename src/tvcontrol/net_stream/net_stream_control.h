// Network streams and local media files.
#pragma once

#include "tvcontrol/digital_tv_control.h"
#include "tvcontrol/stream_name.h"

namespace zvmp {

/// A connection has one service. A network stream goes from the device to the engine unread; a local file has no
/// device, as the engine opens it itself.
class CNetStreamControl final : public ComExtension<DigitalTVControl, INetStreamControlEx> {
 public:
  explicit CNetStreamControl(const ControlSetup& setup);

  /// Only the sink of the setup hears the control, until `Disconnect`.
  HRESULT Advise(uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT Unadvise(uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT Connect(const char16_t* url) override;
  HRESULT Disconnect() override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  /// The captions only.
  HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) override;

  /// Opens the URL; there is no range.
  HRESULT ScanRange(uint32_t, uint32_t, uint32_t, uintptr_t cookie, IEventSink* sink) override;
  HRESULT StopScan() override;
  HRESULT GetScanStatus(TunerReport*) override { return E_NOTIMPL; }

 private:
  HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) override;
  HRESULT ScanByName(uintptr_t cookie, IEventSink* sink) override { return ScanRange(0, 0, 0, cookie, sink); }
  HRESULT PlayService(ITVService* service) override;
  HRESULT StopService() override;
  HRESULT ApplyTimeOffsetSetting() override { return E_NOTIMPL; }

  ComPtr<IHTTPSourceDevice> StreamingDevice() const { return Device().As<IHTTPSourceDevice>(); }
  /// The rest of `Connect`, on the context's worker.
  HRESULT FinishConnecting(IUnknown* device);
  HRESULT OnDeviceCreated(IUnknown* device);
  HRESULT ScanUrl();
  void OnScanEvent(DeviceScanEvent event, int32_t value, const void* data);
  HRESULT AddUrlService(std::u16string_view url);

  /// After a pause, unless the service is stopped meanwhile.
  HRESULT Retune();
  /// A stream of known size is pushed to the engine, which can then ask for any part of it.
  void AnnounceSize();
  HRESULT StartStreaming();
  HRESULT StopStreaming() { return SwitchData(false); }
  HRESULT SwitchData(bool on);
  void OnEndOfStream();

  template <typename Record>
  HRESULT OnStreams(uintptr_t count, uintptr_t records);
  HRESULT RefreshCaptionComponents();

  const uintptr_t owner_cookie_;
  IEventSink* const owner_sink_;
  StreamName url_;
  /// Set when the service that was last played is stopped.
  Shared<std::shared_ptr<platform::Event>> service_stopped_;
  std::atomic<bool> data_wanted_ = false;
  /// The player may report an engine's streams from two threads at once; each report rewrites whole categories.
  CriticalSection components_lock_;
};

}  // namespace zvmp
