#include "tvcontrol/net_stream/net_stream_control.h"

#include "framework/event_sink_list.h"
#include "framework/property_table.h"
#include "tvcontrol/caption_list.h"
#include "tvcontrol/net_stream/media_service.h"

namespace zvmp {
namespace {

constexpr Milliseconds kRetunePause = 500ms;
constexpr uint32_t kScanModeOff = 0;
constexpr uint32_t kScanModeOn = 1;
constexpr std::u16string_view kMmsScheme = u"mms://";

/// Servers that have given up MMS offer the same name over RTSP. Empty for any other URL.
std::u16string SecondAttemptFor(const std::u16string& url) {
  return StartsWithNoCase(url, kMmsScheme) ? u"rtsp://" + url.substr(kMmsScheme.size()) : u"";
}

}  // namespace

CNetStreamControl::CNetStreamControl(const ControlSetup& setup)
    : ComExtension(setup, SOURCE_TYPE_NETWORK), owner_cookie_(setup.cookie), owner_sink_(setup.sink) {}

// Connecting.

HRESULT CNetStreamControl::Connect(const char16_t* url) {
  return Guarded([&] {
    sinks_.Fire(ZVMP_EV_DTV_ConnectBegin);
    guide_->RemoveAllServices();
    if (url != nullptr) url_.Set(url);
    HRESULT result = Attach();
    if (Failed(result) || SourceDeliveryOf(context_type_) == SOURCE_DELIVERY_NETWORK) return result;

    result = AddUrlService(url_.Get());
    if (Succeeded(result)) result = SelectServiceByIndex(0);
    sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result));
    return result;
  });
}

HRESULT CNetStreamControl::Disconnect() {
  closing_.Set();
  StopScan();
  StopService();
  // The worker, for which `Detach` waits, may be tuning to a server that does not answer.
  if (const auto device = Device()) device->Close();
  const HRESULT result = Detach();
  UnbindDevice();
  DigitalTVControl::Unadvise(owner_cookie_, owner_sink_);
  return result;
}

HRESULT CNetStreamControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  // The device's byte ranges are not passed on: the player hears the device itself, and would take each twice.
  switch (code) {
    case ZVMP_EV_SRC_DeviceCreated: return FinishConnecting(FromParam<IUnknown>(p1));
    case ZVMP_EV_SRC_TuneDone: return Succeeded(ResultFromParam(p1)) ? sinks_.Fire(ZVMP_EV_DTV_TuneDone) : Retune();
    case ZVMP_EV_PLAYER_VideoStreams: return OnStreams<VideoStreamRecord>(p1, p2);
    case ZVMP_EV_PLAYER_AudioStreams: return OnStreams<AudioStreamRecord>(p1, p2);
    case ZVMP_EV_PLAYER_SubtitleStreams: return OnStreams<SubtitleStreamRecord>(p1, p2);
    case ZVMP_EV_DTV_SubtitleListChanged: return RefreshCaptionComponents();
    case ZVMP_EV_TUNER_EndOfStream: OnEndOfStream(); return S_OK;
    case ZVMP_EV_ENG_PlayStarting:
      // The engine learns the size as it opens, and without it cannot reach an index at the end of a file.
      AnnounceSize();
      return StopStreaming();
    case ZVMP_EV_ENG_PlayStarted: return StartStreaming();
    default: return DigitalTVControl::OnTunerEvent(code, p1, p2);
  }
}

HRESULT CNetStreamControl::FinishConnecting(IUnknown* device) {
  const std::u16string url = url_.Get();
  HRESULT result = device != nullptr ? OnDeviceCreated(device) : E_FAIL;
  if (Succeeded(result) && !url.empty()) {
    result = ScanUrl();
    if (result == S_OK) SelectServiceByIndex(0);
  }
  const std::u16string other = result == S_FALSE ? SecondAttemptFor(url) : u"";
  sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result), other.empty() ? 0 : ToParam(other.c_str()));
  return result;
}

HRESULT CNetStreamControl::OnDeviceCreated(IUnknown* device) {
  if (Device()) return E_ACCESSDENIED;
  const auto streaming = Query<IHTTPSourceDevice>(device);
  if (!streaming || !BindDevice(device)) return E_FAIL;

  // Without an event callback the device tells its sinks nothing either.
  const auto on_device_event = [](void*, DeviceEvent, int32_t, const void*) {};
  const auto on_scan_event = [](void* context, DeviceScanEvent event, int32_t value, const void* data) {
    const auto control = TryRetain(static_cast<CNetStreamControl*>(context));
    Guarded([&] {
      if (control) control->OnScanEvent(event, value, data);
      return S_OK;
    });
  };
  const auto on_stream_data = [](void* context, const uint8_t* data, uint32_t size) {
    const auto control = TryRetain(static_cast<CNetStreamControl*>(context));
    return control ? control->pipe_.Deliver({data, size}) : 0;
  };
  streaming->SetValue(DEVPROP_EventCallback, DeviceEventCallback{on_device_event, this});
  streaming->SetValue(DEVPROP_ScanCallback, DeviceScanCallback{on_scan_event, this});
  streaming->SetValue(DEVPROP_StreamCallback, DeviceDataCallback{on_stream_data, this});
  return S_OK;
}

HRESULT CNetStreamControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (id != DTVPROP_DeviceCallback) return DigitalTVControl::SetProperty(id, data, size);
  const auto callback = ReadValue<DeviceNameCallback>(data, size);
  if (!callback) return E_INVALIDARG;
  if (const auto device = Device()) device->SetValue(id, *callback);
  return S_OK;
}

// Opening the URL.

HRESULT CNetStreamControl::ScanUrl() {
  const auto device = StreamingDevice();
  if (!device) return E_FAIL;
  device->SetValue(DTVPROP_DeviceCallback, url_.Provider());
  return ScanNamedStream();
}

HRESULT CNetStreamControl::ScanRange(uint32_t, uint32_t, uint32_t, uintptr_t cookie, IEventSink* sink) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  const auto device = StreamingDevice();
  if (!device) return E_POINTER;
  if (AccessToDevice() != DeviceState::kControl) return E_FAIL;
  if (const HRESULT begun = BeginScan(cookie, sink); begun != S_OK) return Failed(begun) ? begun : E_ACCESSDENIED;
  if (const auto scan = CurrentScan()) scan->status.Set({.step_count = 1});
  device->SetValue(DEVPROP_ScanMode, kScanModeOn);
  const HRESULT result = device->OpenUrl(url_.Get().c_str());
  if (Failed(result)) EndScan();
  return Failed(result) ? result : S_OK;
}

HRESULT CNetStreamControl::StopScan() {
  const auto device = StreamingDevice();
  if (!device || !state_.IsSearching()) return S_OK;
  device->Stop();
  return EndScan();
}

void CNetStreamControl::OnScanEvent(DeviceScanEvent event, int32_t value, const void* data) {
  const auto scan = CurrentScan();
  if (!scan) return;
  const bool has_result = value >= 0 && data != nullptr;
  switch (event) {
    case DeviceScanEvent::kStarted: scan->Report(ZVMP_EV_DTV_ScanProgress, value); return;
    case DeviceScanEvent::kStep:
      if (has_result)
        scan->ChangeStatus([data](ScanStatus& status) { status.percent = *static_cast<const uint32_t*>(data); });
      scan->Report(ZVMP_EV_DTV_ScanStepDone, value);
      return;
    case DeviceScanEvent::kEnded:
      if (has_result) AddUrlService(static_cast<const TuneLocator*>(data)->Text());
      NoteServiceCount();
      scan->Report(ZVMP_EV_DTV_ScanComplete, value);
      break;
    case DeviceScanEvent::kStopped: scan->Report(ZVMP_EV_DTV_ScanFailed, value); break;
  }
  scan->ended.Set();
}

HRESULT CNetStreamControl::AddUrlService(std::u16string_view url) {
  if (url.empty()) return E_INVALIDARG;
  AddService(MakeUrlService(url)->AsService());
  return S_OK;
}

// Playing.

HRESULT CNetStreamControl::PlayService(ITVService* service) {
  const ComPtr<ITVService> held = service;
  sinks_.Fire(ZVMP_EV_DTV_TuneBegin);
  if (const HRESULT started = StartStatusThread(service); Failed(started)) return started;
  service_stopped_.Set(std::make_shared<platform::Event>());
  const auto device = StreamingDevice();
  TuneLocator locator;
  if (!device || AccessToDevice() != DeviceState::kControl || Failed(service->GetLocator(&locator))) return S_OK;

  // The locator is unescaped, and so may name another resource.
  const OptionalText url = TextOf(*service, &ITVService::GetText3);
  device->SetValue(DEVPROP_Locator, url ? TuneLocator::FromName(*url) : locator);
  const HRESULT result = context_control_->Tune(Cookie(), device.Get());
  if (Succeeded(result)) sinks_.Fire(ZVMP_EV_DTV_StreamUrl, ToParam(locator.body), locator.Text().size());
  return result;
}

HRESULT CNetStreamControl::StopService() {
  StopStatusThread();
  if (const auto stopped = service_stopped_.Exchange(nullptr)) stopped->Set();
  if (const auto device = StreamingDevice()) context_control_->CancelTune(device.Get());
  return StopStreaming();
}

HRESULT CNetStreamControl::Retune() {
  const auto stopped = service_stopped_.Get();
  const auto device = StreamingDevice();
  if (!stopped || !device || platform::WaitForAny({stopped.get(), &closing_}, kRetunePause)) return S_FALSE;
  return context_control_->Tune(Cookie(), device.Get());
}

void CNetStreamControl::AnnounceSize() {
  const auto device = StreamingDevice();
  uint64_t size = 0;
  if (!device || Failed(device->GetValue(DEVPROP_ByteExtent, &size)) || size == 0) return;
  sinks_.Fire(ZVMP_EV_TUNER_StartOffset, UpperWordOf(size), LowerWordOf(size));
  sinks_.Fire(ZVMP_EV_DTV_UseDataSourceCallback, 1);
}

HRESULT CNetStreamControl::StartStreaming() {
  const auto device = StreamingDevice();
  if (!device) return E_FAIL;
  AnnounceSize();
  device->SetValue(DEVPROP_ScanMode, kScanModeOff);
  return SwitchData(true);
}

// Switching off waits for a delivery, so no lock can order two switches: whoever finishes last looks again.
HRESULT CNetStreamControl::SwitchData(bool on) {
  data_wanted_ = on;
  const auto device = Device();
  if (!device) return S_OK;
  for (;; on = !on) {
    const HRESULT result = on ? device->SetDataCallback() : device->ClearDataCallback();
    if (on == data_wanted_) return result;
  }
}

void CNetStreamControl::OnEndOfStream() {
  pipe_.SetEnded(true);
  uint32_t taken = 0;
  if (const DataSourceCallback callback = pipe_.data_source.Get())
    callback.function(callback.context, kDataSourcePush, nullptr, kDataSourceEnd, &taken);
}

// What the engine has found in the stream.

template <typename Record>
HRESULT CNetStreamControl::OnStreams(uintptr_t count, uintptr_t records) {
  const auto service = CurrentService().As<CTVService>();
  if (!service || count == 0 || records == 0) return E_POINTER;
  const CAutoLock lock(components_lock_);
  SetStreamComponents(*service, std::span(FromParam<const Record>(records), count));
  return S_OK;
}

HRESULT CNetStreamControl::RefreshCaptionComponents() {
  const auto service = CurrentService().As<CTVService>();
  if (!service) return E_FAIL;
  CaptionList(sinks_, kNetStreamCaptions).ReplaceComponents(*service, components_lock_);
  return S_OK;
}

HRESULT CNetStreamControl::GetSubtitleComponents(ITVService* service, IEnumComponents** out) {
  if (service == nullptr || out == nullptr) return E_INVALIDARG;
  const auto ours = Query<CTVService>(service);
  return ours ? ours->ComponentList().EnumCategory(ComponentCategory::kCaption, out) : E_FAIL;
}

}  // namespace zvmp
