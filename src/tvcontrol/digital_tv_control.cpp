/*
 * The common body of the controls: it attaches to a source's context and device, selects services,
 * and runs scans, signal tests, channel lists and time shift. state_ says which activity is on;
 * Interrupt, or Enter, has to win the state before a new one begins. Attach leads from detached to
 * idle, and Detach sets closing_ before it stops the activities one by one. Device, service and
 * scan sit in shared fields, so methods take their own reference and test it for null. Results go
 * out as events through sinks_.
 */
#include "tvcontrol/digital_tv_control.h"

#include <optional>

#include "framework/containers.h"
#include "framework/disk_call.h"
#include "framework/locator.h"
#include "framework/module_folder.h"
#include "framework/names.h"
#include "framework/property_table.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/thread.h"
#include "tvcontrol/channel_list.h"
#include "zvmp/modules/player_plugins.h"

namespace zvmp {
namespace {

constexpr Milliseconds kStatusPollInterval = 500ms;
constexpr Milliseconds kSignalTestInterval = 300ms;
// In kHz, so a frequency or bandwidth below 1 MHz is refused.
constexpr uint32_t kLowestSignalTestValue = 1000;
constexpr uint32_t kDefaultTimeShiftSeconds = 600;
constexpr uint32_t kLargestRead = 1 << 20;

constexpr uint32_t kDeviceReady = 1;
constexpr uintptr_t kStatusOfStoredSource = 2;
constexpr uintptr_t kFolderNotFound = 2;
// In the work folder, with a folder for each kind of context.
constexpr std::u16string_view kEpgFolderName = u"EPG";
// The time-shift starts that come together share the answer.
constexpr DiskQuestion<bool> kTakesFiles{"whether the folder can be made and takes a file"};
// Of the call's patience for the disk, the most that the module folder, where time shift falls back to, may take:
// the rest is the time-shift folder's.
constexpr int kShareOfFallbackFolder = 2;

uint32_t TypeOf(ISourceContext& context) {
  uint32_t type = 0;
  context.GetType(&type);
  return type;
}

template <typename T>
HRESULT GetShared(const Shared<T>& field, void* buffer, uint32_t size) {
  return WriteValue(field.Get(), buffer, size);
}

template <typename T>
HRESULT SetShared(Shared<T>& field, const void* data, uint32_t size) {
  const std::optional<T> value = ReadValue<T>(data, size);
  // Data that doesn't make a value of this type leaves the field as it was.
  if (value) field.Set(*value);
  return value ? S_OK : E_INVALIDARG;
}

/// S_OK or S_FALSE, or what is wrong with the arguments.
HRESULT HasComponent(ITVService* service, IComponent* component) {
  if (service == nullptr || component == nullptr) return E_INVALIDARG;
  // A service of another class than CTVService has no list to search and gives E_FAIL.
  const auto ours = Query<CTVService>(service);
  if (!ours) return E_FAIL;
  return ContainsValue(ours->ComponentList().Items().Snapshot(), component) ? S_OK : S_FALSE;
}

HRESULT EnumCategory(ITVService* service, ComponentCategory category, IEnumComponents** out) {
  if (service == nullptr || out == nullptr) return E_INVALIDARG;
  const auto ours = Query<CTVService>(service);
  return ours ? ours->ComponentList().EnumCategory(category, out) : E_FAIL;
}

}  // namespace

// Members are initialised in the order of their declaration, so context_ has to be declared before
// context_type_ and context_control_, which read it. The context must not be null.
DigitalTVControl::DigitalTVControl(const ControlSetup& setup, uint32_t source_type)
    : ComExtension(u"Zelvan DigitalTVControl Class"),
      source_type_(source_type),
      context_(setup.context),
      context_type_(TypeOf(*context_)),
      context_control_(context_.As<ISourceContextControl>()),
      guide_(MakeObject<CProgramGuide>()),
      settings_(static_cast<ISourceControl&>(*this)),
      pipe_(setup.buffer),
      time_shift_folder_(ModuleFolder()),
      time_shift_length_(kDefaultTimeShiftSeconds) {
  // The player's sink, a part of the player's calls.
  const OwnSinkAdvice own;
  // Within a constructor the call reaches this class's version in any case; an override in a
  // derived control doesn't run.
  DigitalTVControl::Advise(setup.cookie, setup.sink);
}

void* DigitalTVControl::FindInterface(const GUID& iid) {
  // The signal test is offered for live sources only; for others the interface counts as not
  // supported.
  return iid == IID_ISignalTest && !IsLive() ? nullptr : ComExtension::FindInterface(iid);
}

HRESULT DigitalTVControl::Advise(uintptr_t cookie, IEventSink* sink) {
  // The sink is registered with the guide as well as with the control. The answer is that of
  // sinks_ alone, and Unadvise undoes both.
  guide_->Advise(cookie, sink);
  return sinks_.Advise(cookie, sink);
}

HRESULT DigitalTVControl::Unadvise(uintptr_t cookie, IEventSink* sink) {
  guide_->Unadvise(cookie, sink);
  return sinks_.Unadvise(cookie, sink);
}

HRESULT DigitalTVControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t) {
  if (code == ZVMP_EV_TUNER_SelectService) {
    if (p1 != 0) return SelectService(FromParam<ITVService>(p1));
    // Without a service in p1, the current one is played directly, without the stop that
    // SelectService makes first.
    const auto current = CurrentService();
    return current ? PlayService(current.Get()) : E_POINTER;
  }
  if (code == ZVMP_EV_CMD_PluginReady && p1 != 0)
    customize_plugin_.Set(Query<ICustomizePlugin>(FromParam<IUnknown>(p1)));
  return S_OK;
}

// The context and the device.

HRESULT DigitalTVControl::Attach() {
  if (!context_control_) return E_NOINTERFACE;
  // Idle from before the worker starts, since what it does on reporting the device may begin a scan.
  if (!state_.Move(DTVState::kDetached, DTVState::kIdle)) return S_FALSE;
  // An earlier Detach has left this set, and while it is set Interrupt and StartStatusThread
  // refuse to begin.
  closing_.Reset();
  disk_cut_.Reset();
  guide_->StartMonitor();
  {
    const OwnSinkAdvice own;
    // The sink is in place before Start, so that it can hear what the context reports while
    // starting.
    context_control_->Advise(Cookie(), &tuner_sink_);
  }
  const HRESULT result = context_control_->Start(Cookie());
  if (Failed(result)) {
    context_control_->Unadvise(Cookie(), &tuner_sink_);
    // Back to detached, or the next Attach would answer S_FALSE as if it had succeeded before.
    state_.Detach();
  }
  return result;
}

HRESULT DigitalTVControl::Detach() {
  const ClosingOnThisThread closer;
  // Comes before the stops, because it ends the loop in Interrupt and the wait in ScanNamedStream,
  // and makes EndScan silence its scan.
  closing_.Set();
  // Has to be cleared before StopSignalTest, which would otherwise restart the service that the
  // test interrupted.
  service_before_test_.Set(nullptr);
  StopSignalTest();
  StopScan();
  StopTimeShift();
  StopService();
  // The context is stopped only when Unadvise answers S_OK; another success code leaves it alone.
  if (context_control_ && context_control_->Unadvise(Cookie(), &tuner_sink_) == S_OK)
    context_control_->Stop(Cookie());
  state_.Detach();
  // The worker's last command may have begun one of these again.
  EndScan();
  StopStatusThread();
  status_thread_.Join();
  guide_->StopMonitor();
  // The apply functions hold a bare pointer to this control, so they are dropped here.
  settings_.Clear();
  return S_OK;
}

bool DigitalTVControl::BindDevice(IUnknown* device) {
  const auto source_device = Query<ISourceDevice>(device);
  if (!source_device) return false;
  // Stored before the Advise, so that an event that comes during it finds the device.
  device_.Set(source_device);
  const OwnSinkAdvice own;
  source_device->Advise(Cookie(), &tuner_sink_);
  return true;
}

void DigitalTVControl::UnbindDevice() {
  // The exchange gives the device to one caller, so a second call does nothing.
  if (const auto device = device_.Exchange(nullptr)) {
    device->Close();
    // A host may keep the device, and open it again when the control is gone.
    device->SetValue(DEVPROP_StreamCallback, DeviceDataCallback{});
    device->SetValue(DEVPROP_TSDataCallback, DeviceDataCallback{});
    device->SetValue(DEVPROP_ScanCallback, DeviceScanCallback{});
    device->SetValue(DEVPROP_EventCallback, DeviceEventCallback{});
    device->SetValue(DTVPROP_DeviceCallback, DeviceNameCallback{});
    device->Unadvise(Cookie(), &tuner_sink_);
  }
}

DeviceState DigitalTVControl::AccessToDevice() const {
  const auto device = Device();
  DeviceState access = DeviceState::kNoAccess;
  // A missing device and a state that can't be read both count as no access.
  return device && Succeeded(device->GetState(&access)) ? access : DeviceState::kNoAccess;
}

HRESULT DigitalTVControl::GetSourceDevice(ISourceDevice** out) {
  if (out == nullptr) return E_INVALIDARG;
  const auto device = Device();
  return device ? StoreObject(out, device) : E_POINTER;
}

std::u16string DigitalTVControl::BaseLocatorText(const TuneLocator& locator) const {
  char16_t standard[kMaxPath] = {};
  uint32_t length = kMaxPath;
  context_->GetStandard(standard, &length);
  return BuildLocator(standard, FormatLocatorPath(locator));
}

// Properties and settings.

HRESULT DigitalTVControl::GetProperty(const GUID& id, void* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return E_INVALIDARG;
  if (id == DTVPROP_TimeShiftLength) return GetShared(time_shift_length_, buffer, *size);
  if (id == DTVPROP_DataSourceCallback) return GetShared(pipe_.data_source, buffer, *size);
  if (id == DTVPROP_TimeShiftFolder) {
    const std::u16string folder = time_shift_folder_.Get();
    // The size counts characters here and must leave room for the closing null: a folder of 10
    // characters needs at least 11.
    if (*size <= folder.size()) return E_FAIL;
    CopyText(folder, {static_cast<char16_t*>(buffer), *size});
    return S_OK;
  }
  const auto device = Device();
  // Without a device this fails, rather than giving a value for "not ready".
  if (id == DTVPROP_DeviceReady) return device ? WriteValue(kDeviceReady, buffer, *size) : E_FAIL;
  uint32_t room = *size;
  return id == DTVPROP_DeviceProperty && device ? device->GetProperty(id, buffer, &room) : E_NOTIMPL;
}

HRESULT DigitalTVControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (data == nullptr) return E_INVALIDARG;
  if (id == DTVPROP_TimeShiftLength) return SetShared(time_shift_length_, data, size);
  if (id == DTVPROP_DataSourceCallback) return SetShared(pipe_.data_source, data, size);
  if (id == DTVPROP_TimeShiftFolder) {
    if (size > kMaxPath) return E_INVALIDARG;
    const auto* text = static_cast<const char16_t*>(data);
    // The size counts characters, and the text ends at the first null or at the size, so it needs
    // no closing null. Whether the folder can be used is found out in StartTimeShift.
    time_shift_folder_.Set({text, std::find(text, text + size, u'\0')});
    return S_OK;
  }
  if (id == DTVPROP_ResetFlag) {
    pipe_.SetEnded(false);
    return S_OK;
  }
  const auto device = Device();
  return id == DTVPROP_DeviceProperty && device ? device->SetProperty(id, data, size) : E_NOTIMPL;
}

// The reference of the local copy passes to the caller, who has to release it.
HRESULT DigitalTVControl::GetCAInterface(ICAStatus** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = ca_object_.Get().Detach();
  return *out != nullptr ? S_OK : E_NOINTERFACE;
}

void DigitalTVControl::CreateSettings() {
  // AddList takes the first value as the present one, so the setting starts at 1.
  static constexpr uint32_t kOnOrOff[] = {1, 0};
  settings_.AddList(kSettingLocalTimeOffset, kOnOrOff, [this] { return ApplyTimeOffsetSetting(); });
  settings_.AddPath(kSettingWorkFolder, [this] { return CheckWorkFolder(); });
}

// Runs as an apply function: its failure makes SetSettingString put the former folder back, after
// the sinks have been told.
HRESULT DigitalTVControl::CheckWorkFolder() {
  if (platform::IsFolder(WorkFolder())) return S_OK;
  sinks_.Fire(ZVMP_EV_DTV_FolderSettingInvalid, kSettingWorkFolder, kFolderNotFound);
  return E_FAIL;
}

std::u16string DigitalTVControl::MakeEpgFolder() {
  const std::u16string work_folder = WorkFolder();
  const std::u16string folder = SubFolder(SubFolder(work_folder, kEpgFolderName), Format(u"%u", context_type_));
  // The work folder is tested by itself, since the joined path is not empty even without it. An
  // empty answer means that there is no folder to use.
  return !work_folder.empty() && folder.size() < kMaxPath && CreateDirectoryPath(folder) ? folder : u"";
}

// Services and their components.

ComPtr<CTVService> DigitalTVControl::CreateService(const char16_t* text, uint32_t country_code, uint32_t key_id) {
  const auto service = NewServiceObject();
  return service && Succeeded(service->SetLocatorText(text, country_code, key_id)) ? service : nullptr;
}

void DigitalTVControl::UpdateService(uint32_t flags, ITVService& service) {
  // The two flags are independent, so one call may fire both events. The service event carries the
  // number, and is left out when that can't be had.
  if ((flags & kRefreshedPrograms) != 0) {
    sinks_.Fire(ZVMP_EV_PGD_ProgramUpdate, static_cast<uintptr_t>(service.GetProgramCount()), ToParam(&service));
  }
  uint32_t number = 0;
  if ((flags & kRefreshedService) != 0 && Succeeded(service.GetNumber(&number)))
    sinks_.Fire(ZVMP_EV_PGD_ServiceUpdate, number);
}

HRESULT DigitalTVControl::SelectAudioComponent(ITVService* service, IComponent* component) {
  const HRESULT found = HasComponent(service, component);
  if (found == S_OK && CurrentService() == service) sinks_.Fire(ZVMP_EV_DTV_ComponentSelected);
  // A component that the service doesn't hold fires nothing, yet the answer is S_OK, where
  // SelectSubtitleComponent gives S_FALSE for the current service.
  return Failed(found) ? found : S_OK;
}

HRESULT DigitalTVControl::SelectSubtitleComponent(ITVService* service, IComponent* component) {
  const HRESULT found = HasComponent(service, component);
  if (Failed(found)) return found;
  if (CurrentService() != service) return S_OK;
  return found == S_OK ? sinks_.Fire(ZVMP_EV_CMD_RefreshComponents) : S_FALSE;
}

HRESULT DigitalTVControl::GetAudioComponents(ITVService* service, IEnumComponents** out) {
  const HRESULT result = EnumCategory(service, ComponentCategory::kAudio, out);
  // Folds every success code into S_OK, while GetSubtitleComponents passes the code on as it is.
  return Failed(result) ? result : S_OK;
}

HRESULT DigitalTVControl::GetSubtitleComponents(ITVService* service, IEnumComponents** out) {
  return EnumCategory(service, ComponentCategory::kSubtitle, out);
}

// Choosing a service.

HRESULT DigitalTVControl::SelectLocatorText(const char16_t* text) {
  HRESULT result = state_.Check(DTVState::kPlaying);
  // E_PENDING is itself a failure code, so the result of the stop has to replace it before the
  // check below.
  if (result == E_PENDING) result = StopService();
  if (Failed(result)) return result;
  return text != nullptr ? Guarded([&] { return PlayLocatorText(text); }) : S_OK;
}

HRESULT DigitalTVControl::SelectService(ITVService* service) {
  const HRESULT allowed = state_.Check(DTVState::kPlaying);
  if (allowed != S_OK && allowed != E_PENDING) return allowed;
  // The control's may be the only reference to a service that is selected again.
  const ComPtr<ITVService> held = service;
  // Only E_PENDING ends the call here; another failure to stop doesn't keep the new service from
  // being played.
  if (StopService() == E_PENDING) return E_PENDING;
  if (held) return Guarded([&] { return PlayService(service); });
  if (const auto device = Device()) device->Reset();
  return S_OK;
}

HRESULT DigitalTVControl::SelectServiceByIndex(int32_t index) {
  const auto service = guide_->ServiceAt(index);
  // An index past the end is refused, while a negative one may go on with no service, which ends
  // the present selection.
  if (index >= 0 && !service) return E_INVALIDARG;
  const auto device = Device();
  DeviceState access = DeviceState::kNoAccess;
  // A device whose state can't be read is opened first, unless the index asks for closing.
  if (device && index != kServiceIndexClose && Failed(device->GetState(&access)) && Succeeded(device->Open())) {
    device->SetAccessMode(DeviceAccess::kBest);
  }
  const HRESULT result = SelectService(service.Get());
  // Closed after the selection has been cleared, so that the service is stopped while the device
  // is still open.
  if (device && index == kServiceIndexClose && Succeeded(result)) device->Close();
  return result;
}

HRESULT DigitalTVControl::GetCurrentService(int32_t* index, ITVService** service) {
  const auto current = CurrentService();
  if (!current) return E_POINTER;
  StoreOut(index, guide_->FindServiceIndex(current.Get()));
  StoreObject(service, current);
  return S_OK;
}

// Sends stop, select and play as separate requests, in this order. The service travels in p1 as a
// bare pointer, so keep_alive holds a reference to it. With no service, the play request is left
// out.
HRESULT DigitalTVControl::RestartPlayback(ITVService* service) {
  sinks_.FireEnvelope(ZVMP_EV_CMD_MediaPlayerStop);
  sinks_.FireEnvelope(ZVMP_EV_TUNER_SelectService, {.p1 = ToParam(service), .keep_alive = service});
  if (service != nullptr) sinks_.FireEnvelope(ZVMP_EV_CMD_MediaPlayerPlay);
  return S_OK;
}

void DigitalTVControl::StopPlayer() {
  for (const uint32_t request :
       {ZVMP_EV_CMD_StopRecording, ZVMP_EV_CMD_StopTimeShift, ZVMP_EV_CMD_MediaPlayerStop}) {
    sinks_.Fire(request);
  }
}

// Brings the control into the wanted state, stopping a playing service if need be. S_OK means that
// the activity may begin, S_FALSE that it is on already, and a failure that it is refused or the
// control is closing.
HRESULT DigitalTVControl::Interrupt(DTVState wanted) {
  // Another thread may select a service between the stop and the entry.
  while (!closing_.IsSet()) {
    // One atomic step from idle, so of several threads that try, one gets the state.
    if (state_.Enter(wanted)) return S_OK;
    const HRESULT allowed = state_.Check(wanted);
    if (allowed == E_PENDING) {
      if (const HRESULT stopped = StopService(); Failed(stopped)) return stopped;
    } else if (allowed != S_OK || state_.Is(DTVState::kRelocating)) {
      // While relocating, Check allows a scan although Enter works from idle only. The answer is
      // passed on with the state unchanged; trying again would go round in this loop until the
      // relocation ended.
      return allowed;
    }
  }
  return E_FAIL;
}

// The signal status.

HRESULT DigitalTVControl::StartStatusThread(ITVService* service) {
  if (service == nullptr) return E_INVALIDARG;
  // StopService may drop the control's reference, which can be the last one to this same service.
  const ComPtr<ITVService> held = service;
  if (CurrentService()) StopService();
  if (closing_.IsSet()) return E_FAIL;
  // Enter works from idle only, so a control that is playing already is let through, and one that
  // scans or tests is refused.
  if (!state_.Enter(DTVState::kPlaying) && !state_.Is(DTVState::kPlaying)) return E_ACCESSDENIED;
  current_service_.Set(held);
  pipe_.SetEnded(false);
  const bool started =
      StartPeriodic(status_thread_, "zv-status", kStatusPollInterval, [this] { PollStatus(false); });
  return started || status_thread_.IsRunning() ? S_OK : E_FAIL;
}

// The thread is joined at `Detach` only: it may be inside a sink that is waiting for the caller.
HRESULT DigitalTVControl::StopStatusThread() {
  status_thread_.RequestStop();
  current_service_.Set(nullptr);
  state_.Leave(DTVState::kPlaying);
  return S_OK;
}

// Stores the new report and compares it with the old one in a single exchange. If the device gives
// no status, the last report stays, and a forced call sends that one again.
void DigitalTVControl::PollStatus(bool force) {
  TunerReport status = {};
  const bool changed = Succeeded(GetSignalStatus(&status)) && last_status_.Exchange(status) != status;
  if (!changed && !force) return;
  const bool stored = SourceDeliveryOf(context_type_) == SOURCE_DELIVERY_STORED;
  sinks_.Fire(ZVMP_EV_DTV_SignalStatusChanged, stored ? kStatusOfStoredSource : 0, last_status_.Get()[0]);
}

HRESULT DigitalTVControl::GetSignalStatus(TunerReport* out) {
  const auto device = Device();
  return device ? device->GetValue(DEVPROP_SignalStatus, out) : E_FAIL;
}

HRESULT DigitalTVControl::GetScanStatus(TunerReport* out) {
  if (out == nullptr) return E_INVALIDARG;
  TunerReport status = last_status_.Get();
  // The status monitor plug-in may change the first word.
  sinks_.Fire(ZVMP_EV_DTV_ScanStatus, ToParam(status.data()));
  return StoreOut(out, status);
}

HRESULT DigitalTVControl::GetTuneInfo(TunerReport* out) {
  const auto device = Device();
  return device ? device->GetValue(DEVPROP_SignalLevel, out) : E_NOTIMPL;
}

HRESULT DigitalTVControl::StartSignalTest(uint32_t frequency_khz, uint32_t bandwidth_khz) {
  if (std::min(frequency_khz, bandwidth_khz) < kLowestSignalTestValue) return E_INVALIDARG;
  // Taken before the player is told to stop, since stopping clears the current service.
  const auto interrupted = CurrentService();
  if (state_.Is(DTVState::kPlaying)) sinks_.Fire(ZVMP_EV_CMD_MediaPlayerStop);
  const HRESULT result = Interrupt(DTVState::kSignalTesting);
  if (Failed(result)) return result;
  signal_test_.MoveTo(frequency_khz, bandwidth_khz);
  // A test that is already running has just been moved to the new frequency. It keeps its thread
  // and the service noted by the call that began it.
  if (result == S_FALSE) return result;

  service_before_test_.Set(interrupted);
  if (StartPeriodic(signal_test_thread_, "zv-signal-test", kSignalTestInterval, [this] { ReportSignalTest(); }))
    return S_OK;
  // Gives up the state again and restarts the interrupted service.
  StopSignalTest();
  return E_FAIL;
}

HRESULT DigitalTVControl::StopSignalTest() {
  // The thread ends before the test is moved to 0, so no measurement is made with that.
  signal_test_thread_.Stop();
  signal_test_.MoveTo(0, 0);
  state_.Leave(DTVState::kSignalTesting);
  // Comes after the state has been left, because a service is refused with E_ACCESSDENIED during a
  // test. The exchange makes sure that one stop restarts it once.
  if (const auto interrupted = service_before_test_.Exchange(nullptr)) RestartPlayback(interrupted.Get());
  return S_OK;
}

void DigitalTVControl::ReportSignalTest() {
  const auto device = Device();
  // No device or no measurement means no event for this round.
  if (const auto items = device ? signal_test_.Measure(*device, CanTuneSignalTest()) : nullptr) {
    sinks_.FireEnvelope(ZVMP_EV_DTV_SignalTestResult, {.p1 = ToParam(items.Get()), .keep_alive = items.Get()});
  }
}

bool DigitalTVControl::StartPeriodic(platform::Thread& thread, const char* name, Milliseconds interval,
                                     std::function<void()> tick) {
  return thread.Start(name, [this, interval, tick = std::move(tick)](platform::StopToken& stop) {
    // The sleep comes first, so the first tick is one interval after the start.
    while (stop.SleepFor(interval)) {
      // Holding a reference during the tick keeps the control from being destroyed in the middle
      // of it. Once it is being destroyed, the tick is skipped until the stop arrives.
      if (const auto alive = TryRetain(this)) tick();
    }
  });
}

// Scanning.

HRESULT DigitalTVControl::BeginScan(uintptr_t cookie, IEventSink* sink) {
  // ScanNamedStream marks its thread as connecting, and a scan begun from there leaves the player
  // alone.
  if (!ConnectingOnThisThread::IsSo()) StopPlayer();
  // S_FALSE ends the call too, so a scan that is already running keeps its object and the services
  // found so far.
  if (const HRESULT result = Interrupt(DTVState::kScanning); result != S_OK) return result;
  OpenScan(cookie, sink);
  guide_->RemoveAllServices();
  return S_OK;
}

std::shared_ptr<Scan> DigitalTVControl::OpenScan(uintptr_t cookie, IEventSink* sink) {
  const auto scan = std::make_shared<Scan>(cookie, sink, sinks_);
  scan_.Set(scan);
  return scan;
}

HRESULT DigitalTVControl::EndScan() {
  // The exchange hands the scan to one caller, so its events are set once even when two threads
  // end it together. The lines after this block also run when there is no scan.
  if (const auto scan = scan_.Exchange(nullptr)) {
    scan->stop.Set();
    scan->ended.Set();
    if (closing_.IsSet()) scan->Silence();
  }
  SetIdle();
  return S_OK;
}

HRESULT DigitalTVControl::ScanNamedStream() {
  const ConnectingOnThisThread connecting;
  if (const HRESULT started = ScanByName(Cookie(), &tuner_sink_); Failed(started)) return started;
  // The shared pointer keeps the event valid during the wait, although EndScan takes the scan out
  // of scan_.
  if (const auto scan = CurrentScan()) platform::WaitForAny({&scan->ended, &closing_});
  // Whoever closes ends the scan, and may be the scan's own thread, waiting for this one.
  if (closing_.IsSet()) return E_FAIL;
  StopScan();
  // S_FALSE tells that the scan ended without finding a service.
  return guide_->GetCount() > 0 ? S_OK : S_FALSE;
}

HRESULT DigitalTVControl::NotifyScanEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  const auto scan = CurrentScan();
  // Outside a scan the event goes straight to the control's own sinks.
  return scan ? scan->Notify(code, p1, p2) : sinks_.Fire(code, p1, p2);
}

void DigitalTVControl::NoteServiceCount() {
  if (const auto scan = CurrentScan()) {
    scan->ChangeStatus(
        [this](ScanStatus& status) { status.services_found = static_cast<uint32_t>(guide_->GetCount()); });
  }
}

// Saved channel lists.

HRESULT DigitalTVControl::SaveChannelList(const char16_t* folder) {
  // Only a live source is refused during a search; a stored one may be saved.
  if (state_.IsSearching() && IsLive()) return E_ACCESSDENIED;
  return Guarded([&] {
    const ChannelListFile file(folder, context_type_);
    if (file.Status() != S_OK) return file.Status();
    std::optional<Bytes> payload = SerializeServices();
    if (!payload) return E_FAIL;
    // The current service is kept as its position in the guide, which LoadChannelList turns back
    // into a service.
    return file.Save({guide_->FindServiceIndex(CurrentService().Get()), std::move(*payload)});
  });
}

HRESULT DigitalTVControl::LoadChannelList(const char16_t* folder) {
  return Guarded([&] {
    const ChannelListFile file(folder, context_type_);
    if (file.Status() != S_OK) return file.Status();
    if (state_.IsSearching() || state_.Is(DTVState::kSignalTesting)) return E_ACCESSDENIED;
    const std::optional<ChannelList> list = file.Load();
    if (!list) return E_FAIL;

    // Stopped before the guide is emptied, so that no service plays that the guide no longer
    // holds.
    if (state_.Is(DTVState::kPlaying)) StopService();
    guide_->RemoveAllServices();
    // The guide has been emptied by now, so S_FALSE stands for a valid list without services.
    if (list->payload.empty()) return S_FALSE;
    const HRESULT result = DeserializeServices(list->payload);
    if (Succeeded(result) && list->current_position != ChannelList::kNoPosition) {
      // Notes the service without playing it. A later ZVMP_EV_TUNER_SelectService without a
      // service of its own plays this one.
      current_service_.Set(guide_->ServiceAt(list->current_position));
    }
    return result;
  });
}

HRESULT DigitalTVControl::DeleteChannelList(const char16_t* folder) {
  return Guarded([&] {
    const ChannelListFile file(folder, context_type_);
    if (file.Status() != S_OK) return file.Status();
    // When the file can't be deleted, the guide keeps its services, so the two still agree.
    if (const HRESULT result = file.Delete(); Failed(result)) return result;
    guide_->RemoveAllServices();
    return S_OK;
  });
}

// Time shift and the engine's reads.

HRESULT DigitalTVControl::StartTimeShift(uint32_t flags) {
  if (time_shift_.IsRunning()) return S_FALSE;
  const auto type = TimeShiftBufferTypeOf(GetSourceType());
  if (!type) return E_FAIL;
  return Guarded([&] {
    TimeShiftParams params = {.folder = time_shift_folder_.Get(), .length = time_shift_length_.Get()};
    // On the disk's thread, since the caller holds the player's turn, which a Close waits for. A folder that takes
    // no file, on a read-only medium, or that does not answer counts as one that cannot be made.
    const auto takes_files = [this](const std::u16string& folder, EarlierCall earlier) {
      // The folder is captured by value, because the question may still be running after this call
      // has given up on it.
      const auto ask = [folder] {
        platform::CreateFolder(folder);
        return platform::IsFolder(folder) && platform::CanCreateFileIn(folder);
      };
      return AskDisk<bool>(&disk_cut_, {folder}, ask, nullptr, earlier, &kTakesFiles);
    };
    // The module folder first, within a part of the call's patience: it is the installation's, and so answers at
    // once, and the time-shift folder, which may be a share that answers slowly, has the rest. One that an earlier
    // call gave up on holds up no start, and is asked again only when the buffer has to go there.
    const std::u16string fallback = ModuleFolder();
    std::optional<bool> fallback_usable;
    // Compared with a closing separator on both, so that the same folder written with and without
    // one is not asked twice.
    if (WithSeparator(params.folder) != WithSeparator(fallback)) {
      // Halves the patience, as the share is 2, and applies until the end of this block, so the
      // question about the time-shift folder is not bound by it.
      const platform::CallDeadline share(platform::CallDeadline::Within(kDiskPatience) / kShareOfFallbackFolder);
      fallback_usable = takes_files(fallback, EarlierCall::kGiveUp);
    }
    // Once the questions are cut off, their answers say nothing about the folders, so the call
    // ends here without trying or reporting a fallback.
    if (disk_cut_.IsSet()) return E_FAIL;
    bool usable = takes_files(params.folder, EarlierCall::kAwait).value_or(false);
    if (disk_cut_.IsSet()) return E_FAIL;
    if (!usable) {
      params.folder = fallback;
      // An answer from above is used again. There is none if that question was given up or both
      // folders are the same, and then it is asked here and waited for.
      usable = fallback_usable ? *fallback_usable : takes_files(fallback, EarlierCall::kAwait).value_or(false);
      if (disk_cut_.IsSet()) return E_FAIL;
      sinks_.Fire(ZVMP_EV_DTV_TimeShiftFolderFallback, ToParam(params.folder.c_str()));
      // Nowhere to store: the host has heard where the buffer would have gone.
      if (!usable) return E_FAIL;
    }
    if (const HRESULT prepared = PrepareTimeShiftParams(params); Failed(prepared)) return prepared;
    // The sink may have closed the source.
    return closing_.IsSet() ? E_FAIL : time_shift_.Start(*type, params, (flags & kTimeShiftStartPaused) != 0);
  });
}

int32_t DigitalTVControl::ReadRaw(MutableByteSpan destination, void* control) {
  // The control arrives as a bare pointer, so a reference is taken first; a control that is being
  // destroyed gives 0 bytes.
  const auto alive = TryRetain(static_cast<DigitalTVControl*>(control));
  return alive ? alive->ReadStream(destination) : 0;
}

// Hands out a pointer into read_buffer_, which is good until the next call overwrites or resizes
// the buffer. The lock covers the read but not the caller's use of the data.
int32_t DigitalTVControl::ReadData(uintptr_t, uint32_t* size, const uint8_t** data) {
  if (size == nullptr || data == nullptr) return 0;
  const CAutoLock lock(data_lock_);
  // A request for 4 MiB gets 1 MiB at most, so the caller has to go by the size that comes back.
  const uint32_t wanted = std::min(*size, kLargestRead);
  // The buffer grows to the largest request so far and does not shrink.
  if (read_buffer_.size() < wanted) read_buffer_.resize(wanted);
  const int32_t count = time_shift_.Read({read_buffer_.data(), wanted});
  *data = count > 0 ? read_buffer_.data() : nullptr;
  // At 0 or a negative count, the size keeps what was asked for, and the data pointer is null.
  if (count > 0) *size = static_cast<uint32_t>(count);
  return count;
}

}  // namespace zvmp
