#include "tvcontrol/ip/ip_datacast_control.h"

#include "framework/locator.h"
#include "framework/property_table.h"
#include "platform/text.h"

namespace zvmp {
namespace {

constexpr Milliseconds kRetunePause = 500ms;
constexpr uint32_t kScanModeOff = 0;

/// Runs a callback of the device's, keeping the control alive through it.
template <typename Work>
HRESULT WithControl(void* context, Work work) {
  const auto control = TryRetain(static_cast<IpDatacastControl*>(context));
  return control ? Guarded([&] { return work(*control); }) : E_FAIL;
}

}  // namespace

// Connecting.

HRESULT IpDatacastControl::Connect(const char16_t* text) {
  sinks_.Fire(ZVMP_EV_DTV_ConnectBegin);
  const HRESULT result = Guarded([&] {
    if (text != nullptr && state_.Is(DTVState::kDetached)) connect_text_.Set(text);
    return Attach();
  });
  if (Failed(result)) sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result));
  return result;
}

HRESULT IpDatacastControl::Disconnect() {
  sinks_.Fire(ZVMP_EV_DTV_DisconnectBegin);
  const HRESULT result = Detach();
  CloseServiceStreams();
  UnbindDevice();
  OnDisconnected();
  ip_device_.Set(nullptr);
  connect_text_.Set(std::nullopt);
  sinks_.Fire(ZVMP_EV_DTV_DisconnectEnd, ResultToParam(result));
  return result;
}

HRESULT IpDatacastControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  switch (code) {
    case ZVMP_EV_SRC_DeviceCreated: {
      const HRESULT bound = p1 != 0 ? OnDeviceCreated(FromParam<IUnknown>(p1)) : E_FAIL;
      return sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(Succeeded(bound) ? ConnectScan() : bound));
    }
    case ZVMP_EV_SRC_TuneDone: OnTuneDone(ResultFromParam(p1)); return S_OK;
    // Only the scan to connect reports to this sink.
    case ZVMP_EV_DTV_ScanFailed:
    case ZVMP_EV_DTV_ScanComplete: connect_scan_result_ = ResultFromParam(p1); return S_OK;
    case ZVMP_EV_TUNER_EndOfStream: playback_.EndStreams(); return S_OK;
    case ZVMP_EV_ENG_PlayStarting: return CloseServiceStreams();
    case ZVMP_EV_ENG_PlayStarted: return OpenServiceStreams();
    // The streams are opened anew for every Play, so a source that cannot be rewound needs no second tune.
    case ZVMP_EV_TUNER_SelectService: return p1 != 0 ? DigitalTVControl::OnTunerEvent(code, p1, p2) : S_OK;
    default: return DigitalTVControl::OnTunerEvent(code, p1, p2);
  }
}

HRESULT IpDatacastControl::OnDeviceCreated(IUnknown* device) {
  if (Device()) return E_ACCESSDENIED;
  const auto ip_device = Query<IDVBHSourceDevice>(device);
  if (!ip_device || !BindDevice(device)) return E_FAIL;
  ip_device_.Set(ip_device);

  const auto on_scan_event = [](void* context, DeviceScanEvent event, int32_t value, const void* data) {
    WithControl(context, [&](IpDatacastControl& control) {
      control.OnScanEvent(event, value, static_cast<const TuneLocator*>(data));
      return S_OK;
    });
  };
  ip_device->SetValue(DEVPROP_ScanCallback, DeviceScanCallback{on_scan_event, this});
  // Without an event callback the device's sinks would not hear of the tuner.
  ip_device->SetValue(DEVPROP_EventCallback,
                      DeviceEventCallback{[](void*, DeviceEvent, int32_t, const void*) {}, this});
  ip_device->SetValue(DTVPROP_DeviceCallback, device_callback_.Get());
  return S_OK;
}

HRESULT IpDatacastControl::ConnectScan() {
  if (!connect_text_.Get()) return E_ACCESSDENIED;
  const auto device = Device();
  if (!device) return E_FAIL;
  const auto get_connect_text = [](void* context, char16_t* buffer, uint32_t characters) -> int32_t {
    return S_OK == WithControl(context, [&](IpDatacastControl& control) {
             const auto text = control.connect_text_.Get();
             if (!text || buffer == nullptr || text->size() >= characters) return E_FAIL;
             CopyText(*text, {buffer, characters});
             return S_OK;
           });
  };
  device->SetValue(DTVPROP_DeviceCallback, DeviceNameCallback{get_connect_text, this});

  connect_scan_result_ = E_FAIL;
  ScanPtr scan;
  // Reported to the tuner's sink, so that the host hears nothing of it; as a scan to connect, it leaves the player,
  // which is still opening, alone.
  {
    const ConnectingOnThisThread connecting;
    if (const HRESULT started = StartScan({}, Cookie(), &TunerEventSink(), scan); Failed(started)) return started;
  }
  // `Disconnect` waits for this thread, and may have been called by the very one that runs the scan.
  if (platform::WaitForAny({&closing_, &scan->ended}) == 0u) return E_FAIL;
  if (scan == CurrentScan()) FinishScan(scan);
  if (const HRESULT result = connect_scan_result_; Failed(result)) return result;
  return guide_->GetCount() > 0 ? S_OK : S_FALSE;
}

HRESULT IpDatacastControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (id == DTVPROP_ResetFlag) {
    playback_.Clear();
    return S_OK;
  }
  if (id != DTVPROP_DeviceCallback) return DigitalTVControl::SetProperty(id, data, size);
  const auto callback = ReadValue<DeviceNameCallback>(data, size);
  if (!callback) return E_INVALIDARG;
  device_callback_.Set(*callback);
  if (const auto device = Device()) device->SetValue(id, *callback);
  return S_OK;
}

// Scanning.

HRESULT IpDatacastControl::ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie,
                                     IEventSink* sink) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  if (!TakesRange({start, end, step})) return E_INVALIDARG;
  ScanPtr scan;
  return Guarded([&] { return StartScan({start, end, step}, cookie, sink, scan); });
}

HRESULT IpDatacastControl::StartScan(const Range& range, uintptr_t cookie, IEventSink* sink, ScanPtr& scan) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  if (ScansThroughDevice() && AccessToDevice() != DeviceState::kControl) return E_FAIL;
  // An idle control may still be acquiring the guide of the scan before.
  IpDatacastControl::FinishScan(CurrentScan());
  if (const HRESULT begun = BeginScan(cookie, sink); begun != S_OK) return Failed(begun) ? begun : E_ACCESSDENIED;
  CloseServiceStreams();
  scan = CurrentScan();
  const HRESULT result = scan ? LaunchScan(*scan, range) : E_FAIL;
  if (Failed(result)) EndScanIfCurrent(scan);
  return result;
}

HRESULT IpDatacastControl::LaunchDeviceScan(Scan& scan, const Range& range) {
  const auto device = ip_device_.Get();
  device_scans_ = true;
  const HRESULT result = device ? device->ScanRange(range.start, range.end, range.step) : E_FAIL;
  if (Failed(result)) {
    device_scans_ = false;
    return result;
  }
  // A stop that came before the device had begun did not reach it. `Disconnect` closes the device in any case.
  if (scan.stop.IsSet() && device_scans_ && !closing_.IsSet()) device->Stop();
  return S_OK;
}

void IpDatacastControl::OnScanEvent(DeviceScanEvent event, HRESULT result, const TuneLocator* locator) {
  const auto scan = CurrentScan();
  if (event == DeviceScanEvent::kEnded) device_scans_ = false;
  if (!scan) return;
  if (event == DeviceScanEvent::kStarted) scan->Report(ZVMP_EV_DTV_ScanProgress, result);
  if (event == DeviceScanEvent::kStep) OnScanStep(*scan, result, locator);
  if (event != DeviceScanEvent::kEnded) return;

  NoteServiceCount();
  // A stop cuts the waits for guides short, so the device may get to its end before it hears of it.
  const bool stopped = scan->stop.IsSet();
  // Idle first, so that the sink can select a service.
  if (stopped) SetIdle();
  OnScanEnded(scan, stopped && Succeeded(result) ? E_FAIL : result, locator);
}

HRESULT IpDatacastControl::StopScan() {
  return Guarded([&] {
    FinishScan(CurrentScan());
    return AccessToDevice() == DeviceState::kControl ? S_OK : E_FAIL;
  });
}

void IpDatacastControl::FinishScan(const ScanPtr& scan) {
  if (!scan) return;
  scan->stop.Set();
  if (const auto device = ip_device_.Get(); device && ScansThroughDevice() && !scan->ended.IsSet()) {
    // The device's scan outlasts this when it is the caller, and then ends by itself, with its last event.
    if (Succeeded(device->Stop()) && device_scans_) return;
    AwaitAcquisition();
  }
  EndScanIfCurrent(scan);
}

void IpDatacastControl::EndScanIfCurrent(const ScanPtr& scan) {
  const std::lock_guard lock(scan_end_mutex_);
  if (scan && scan == CurrentScan()) EndScan();
}

IpFilterRecord IpDatacastControl::GuideFilter(uint32_t platform_id, std::string_view address, uint32_t port) {
  const auto on_datagram = [](const IpFilterRecord* filter, uint32_t, const uint8_t* data, uint32_t size,
                              void* context) -> int32_t {
    if (data == nullptr) return E_INVALIDARG;
    return WithControl(context,
                       [&](IpDatacastControl& control) { return control.OnIpData(*filter, {data, size}); });
  };
  IpFilterRecord filter = {.platform_id = platform_id, .port = port, .callback = on_datagram, .context = this};
  CopyText(address, filter.address);
  return filter;
}

bool IpDatacastControl::WaitInScan(platform::Event& event, Scan& scan, const platform::Deadline& deadline) {
  return !deadline.Passed() && platform::WaitForAny({&closing_, &scan.stop, &event}, deadline.Left()) == 2u;
}

// Playing.

HRESULT IpDatacastControl::PlayService(ITVService* service) {
  sinks_.Fire(ZVMP_EV_DTV_TuneBegin);
  const HRESULT started = StartStatusThread(service);
  const auto device = Device();
  const DeviceState access = AccessToDevice();
  if (Failed(started) || !device || access == DeviceState::kNoAccess) return started;

  TuneLocator wanted;
  if (const HRESULT result = service->GetLocator(&wanted); Failed(result)) return result;
  if (access == DeviceState::kControl) {
    device->SetValue(DEVPROP_Locator, wanted);
    return Retune();
  }
  uint32_t is_tuned = 0;
  TuneLocator tuned;
  if (Failed(device->GetTuneStatus(&is_tuned, &tuned)) || is_tuned == 0 || !LocatorPathEquals(tuned, wanted))
    return E_FAIL;
  OpenServiceStreams();
  sinks_.Fire(ZVMP_EV_DTV_TuneDone);
  return S_OK;
}

HRESULT IpDatacastControl::StopService() {
  const HRESULT result = StopStatusThread();
  if (const auto device = Device()) context_control_->CancelTune(device.Get());
  CloseServiceStreams();
  playback_.Clear();
  return result;
}

HRESULT IpDatacastControl::Retune() {
  const auto device = Device();
  return device ? context_control_->Tune(Cookie(), device.Get()) : E_FAIL;
}

void IpDatacastControl::OnTuneDone(HRESULT result) {
  if (!state_.Is(DTVState::kPlaying)) return;
  if (Failed(result)) {
    // A tuner that refuses at once would otherwise keep the worker spinning.
    if (!closing_.Wait(kRetunePause) && state_.Is(DTVState::kPlaying)) Retune();
    return;
  }
  OpenServiceStreams();
  sinks_.Fire(ZVMP_EV_CMD_ResetEnginePosition);
  sinks_.Fire(ZVMP_EV_DTV_TuneDone);
}

HRESULT IpDatacastControl::OpenServiceStreams() {
  playback_.Clear();
  // Another thread may change the service meanwhile, and must not be left with the streams of the one before.
  ComPtr<ITVService> service;
  do {
    service = CurrentService();
    playback_.OpenStreams(service.Get());
  } while (service != CurrentService());

  const auto device = Device();
  if (!device) return S_OK;
  device->SetValue(DEVPROP_ScanMode, kScanModeOff);
  return device->SetDataCallback();
}

HRESULT IpDatacastControl::CloseServiceStreams() {
  const auto device = Device();
  const HRESULT result = device ? device->ClearDataCallback() : S_OK;
  playback_.OpenStreams(nullptr);
  return result;
}

int32_t IpDatacastControl::ReadData(uintptr_t kind, uint32_t* size, const uint8_t** data) {
  if (size == nullptr || data == nullptr) return 0;
  return state_.Is(DTVState::kDetached) ? kEndOfStream : playback_.Read(kind, *size, *data);
}

HRESULT IpDatacastControl::GetMediaSample(const void* format, uint32_t size, StreamDescriptor* out) {
  if (format == nullptr || out == nullptr) return E_POINTER;
  return Guarded([&] { return DescribeStream({static_cast<const uint8_t*>(format), size}, *out); });
}

}  // namespace zvmp
