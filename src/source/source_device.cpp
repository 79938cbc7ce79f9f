#include "source/source_device.h"

#include "framework/containers.h"
#include "framework/item_collection.h"
#include "framework/time_span.h"
#include "platform/text.h"
#include "source/tuner/calls.h"

namespace zvmp::source {
namespace {

constexpr uint32_t kDeviceFlagOn = 1;
constexpr uint32_t kDeviceFlagOff = 2;
// Whatever number a tuner announces.
constexpr uint32_t kMostMeasurements = 256;
constexpr uint32_t kWeakLevel = 15;
constexpr uint32_t kVeryWeakLevel = 5;

constexpr struct CallbackRow {
  TunerEvent event;
  DeviceEvent report;
} kEventsForCallback[] = {
    {TunerEvent::kReset, DeviceEvent::kReset},
    {TunerEvent::kScanStarted, DeviceEvent::kScanStarted},
    {TunerEvent::kScanEnded, DeviceEvent::kScanEnded},
    {TunerEvent::kScanLocked, DeviceEvent::kScanLocked},
    {TunerEvent::kScanStepDone, DeviceEvent::kScanStepDone},
};

constexpr struct SinkRow {
  TunerEvent event;
  uint32_t code;
} kEventsForSinks[] = {
    {TunerEvent::kEndOfStream, ZVMP_EV_TUNER_EndOfStream},
    {TunerEvent::kConnecting, ZVMP_EV_DTV_StreamConnecting},
    {TunerEvent::kNotice402, ZVMP_EV_DTV_StreamNotice402},
    {TunerEvent::kConnected, ZVMP_EV_DTV_StreamConnected},
    {TunerEvent::kNotice404, ZVMP_EV_DTV_StreamNotice404},
    {TunerEvent::kNotice405, ZVMP_EV_DTV_StreamNotice405},
    {TunerEvent::kNotice406, ZVMP_EV_DTV_StreamNotice406},
    {TunerEvent::kStreamLost, ZVMP_EV_DTV_StreamLost},
    {TunerEvent::kDeviceRemoved, ZVMP_EV_SRC_ContextRemoved},
    {TunerEvent::kDeviceAdded, ZVMP_EV_SRC_ContextAdded},
    {TunerEvent::kDeviceChanged, ZVMP_EV_SRC_DeviceChanged},
};

// A frequency that is too high stays too high, and does not wrap to one that might lock.
uint32_t ToHertz(uint32_t kilohertz) {
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{kilohertz} * kHertzPerKilohertz, UINT32_MAX));
}

TuneLocator FrequencyLocator(uint32_t frequency_hz, uint32_t bandwidth_hz) {
  return TuneLocator::FromFrequency(frequency_hz / kHertzPerKilohertz, bandwidth_hz / kHertzPerKilohertz);
}

TuneRequest RequestFor(TuneLocator& locator) {
  switch (locator.kind) {
    case LocatorKind::kFrequency: return {ToHertz(locator.FrequencyKhz()), ToHertz(locator.BandwidthKhz())};
    case LocatorKind::kName:
      std::end(locator.body)[-1] = u'\0';
      return {.extra = ToParam(locator.body), .extra_kind = TuneExtraKind::kName};
    case LocatorKind::kChannel: return {.extra = locator.Channel(), .extra_kind = TuneExtraKind::kChannel};
    default: return {};
  }
}

std::optional<TuneLocator> LocatorOfPlace(const TunedPlace& place) {
  switch (place.kind) {
    case LocatorKind::kFrequency: return FrequencyLocator(place.words[0], place.words[1]);
    case LocatorKind::kName: return TuneLocator::FromName(FieldText(place.name));
    case LocatorKind::kChannel: return TuneLocator::FromChannel(place.words[0]);
    default: return std::nullopt;
  }
}

DeviceSeekMode SeekModeOf(uint32_t word) {
  const auto mode = static_cast<DeviceSeekMode>(word);
  return mode <= DeviceSeekMode::kWithinRange ? mode : DeviceSeekMode::kNone;
}

HRESULT RefusableResultOf(TunerResult result) {
  return result == TunerResult::kOk ? S_OK : result == TunerResult::kRefused ? E_ACCESSDENIED : E_FAIL;
}

TunerDeviceInfo TunerDescriptionOf(const SourceDescription& source) {
  TunerDeviceInfo description = {.capabilities = source.capabilities};
  CopyText(ToUtf8(source.friendly_name), description.name);
  CopyText(ToUtf8(source.name), description.path);
  return description;
}

using Row = Property<CSourceDevice>;

}  // namespace

constexpr Row CSourceDevice::kProperties[] = {
    Row::Field<&CSourceDevice::locator_>(DEVPROP_Locator),
    Row::Of<uint32_t, &CSourceDevice::GetContextFlag, &CSourceDevice::SetContextFlag>(DEVPROP_ContextFlag),
    Row::Of<uint32_t, &CSourceDevice::GetScanMode, &CSourceDevice::SetScanMode>(DEVPROP_ScanMode),
    Row::Of<DeviceSignalStatus, &CSourceDevice::GetSignalStatus>(DEVPROP_SignalStatus),
    Row::Of<DeviceEventCallback, &CSourceDevice::GetEventCallback, &CSourceDevice::SetEventCallback>(
        DEVPROP_EventCallback),
    Row::Of<DeviceSeekMode, &CSourceDevice::GetSeekMode>(DEVPROP_SeekMode),
    Row::Of<DeviceSeekInfo, &CSourceDevice::GetSeekInfo>(DEVPROP_SeekInfo),
    Row::Of<DeviceSignalLevel, &CSourceDevice::GetSignalLevel>(DEVPROP_SignalLevel),
    Row::Of<uint32_t, &CSourceDevice::GetDeviceFlag, &CSourceDevice::SetDeviceFlag>(DTVPROP_DeviceProperty),
    Row::Of<SYSTEMTIME, &CSourceDevice::GetSeekPosition, &CSourceDevice::SetSeekPosition>(DEVPROP_SeekPosition),
    Row::Of<SYSTEMTIME, &CSourceDevice::GetMediaDuration>(DEVPROP_MediaDuration),
};

constexpr Row CSourceDevice::kCallbackProperties[] = {
    Row::Field<&CSourceDevice::name_callback_>(DTVPROP_DeviceCallback),
    Row::Field<&CSourceDevice::scan_callback_>(DEVPROP_ScanCallback),
    Row::Field<&CSourceDevice::stream_callback_>(DEVPROP_StreamCallback),
};

CSourceDevice::CSourceDevice(const SourceDescription& source, TunerStandard standard)
    : standard_(standard), description_(TunerDescriptionOf(source)) {}

CSourceDevice::~CSourceDevice() { CSourceDevice::Close(); }

HRESULT CSourceDevice::Open() {
  if (Session() != TunerSessionId::kNone) return S_FALSE;
  const TunerDeviceInfo description = description_.Get();
  TunerSessionId opened = TunerSessionId::kNone;
  if (TunerMgr_OpenSession(&opened, &description, standard_) != TunerResult::kOk) return E_FAIL;
  if (auto none = TunerSessionId::kNone; session_.compare_exchange_strong(none, opened)) return S_OK;
  TunerMgr_CloseSession(opened);
  return S_FALSE;
}

HRESULT CSourceDevice::Close() {
  // The session is forgotten only afterwards, so that a second closer waits for it too.
  TunerSessionId session = Session();
  const HRESULT result = session != TunerSessionId::kNone ? ResultOf(TunerMgr_CloseSession(session)) : S_OK;
  session_.compare_exchange_strong(session, TunerSessionId::kNone);
  // A callback that closed the device itself may still be running.
  AwaitCalls(this);
  return result;
}

HRESULT CSourceDevice::SetAccessMode(DeviceAccess access) {
  const auto take = [this](TunerAccessMode mode) { return TunerMgr_SetAccessMode(Session(), mode); };
  const auto has = [&](TunerAccessMode mode) {
    const TunerResult result = take(mode);
    // A client that closed the device and has opened it again is still listening. That takes access.
    if (result == TunerResult::kOk && event_callback_.Get())
      TunerMgr_SetEventCallback(Session(), Trampoline<&CSourceDevice::OnSessionEvent>());
    return result == TunerResult::kOk || result == TunerResult::kModeUnchanged;
  };
  switch (access) {
    case DeviceAccess::kBest:
      return has(TunerAccessMode::kControl) || has(TunerAccessMode::kShared) ? S_OK : E_FAIL;
    case DeviceAccess::kControl:
    case DeviceAccess::kExclusive: return has(TunerAccessMode::kControl) ? S_OK : E_FAIL;
    case DeviceAccess::kShared: return has(TunerAccessMode::kShared) ? S_OK : E_FAIL;
  }
  return E_INVALIDARG;
}

HRESULT CSourceDevice::ReleaseAccess() {
  if (Session() == TunerSessionId::kNone) return E_FAIL;
  TunerMgr_SetAccessMode(Session(), TunerAccessMode::kNone);
  return S_OK;
}

HRESULT CSourceDevice::GetState(DeviceState* state) {
  if (state == nullptr) return E_INVALIDARG;
  auto mode = TunerAccessMode::kNone;
  if (Failed(GetFromTuner(TunerPropertyId::kAccessMode, &mode))) return E_FAIL;
  *state = mode == TunerAccessMode::kControl  ? DeviceState::kControl
           : mode == TunerAccessMode::kShared ? DeviceState::kShared
                                              : DeviceState::kNoAccess;
  return S_OK;
}

HRESULT CSourceDevice::Tune(const TuneLocator* locator) {
  if (locator == nullptr) return E_INVALIDARG;
  TuneLocator writable = *locator;
  TuneRequest request = RequestFor(writable);
  return ResultOf(TunerMgr_TuneLocator(Session(), &request));
}

HRESULT CSourceDevice::GetTuneStatus(uint32_t* tuned, TuneLocator* locator) {
  if (tuned == nullptr) return E_INVALIDARG;
  TunerSignal signal;
  if (Failed(GetFromTuner(TunerPropertyId::kSignal, &signal))) return E_FAIL;
  *tuned = signal.tuned;
  TunedPlace place;
  if (signal.tuned != 0 && locator != nullptr && Succeeded(GetFromTuner(TunerPropertyId::kTunedPlace, &place))) {
    *locator = LocatorOfPlace(place).value_or(*locator);
  }
  return S_OK;
}

HRESULT CSourceDevice::GetProperty(const GUID& id, void* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return E_INVALIDARG;
  if (id == DEVPROP_ChannelList) return GetChannelList(static_cast<IUnknown*>(buffer));
  if (const auto result = GetOwnProperty(id, buffer, size)) return *result;
  if (const auto result = GetTableProperty(kCallbackProperties, *this, id, buffer, size, kGetRule)) return *result;
  return GetTableProperty(kProperties, *this, id, buffer, size, kGetRule).value_or(S_OK);
}

HRESULT CSourceDevice::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (data == nullptr || size == 0) return E_INVALIDARG;
  if (const auto result = SetOwnProperty(id, data, size)) return *result;
  if (const auto result = SetTableProperty(kCallbackProperties, *this, id, data, size, kSetCallbackRule)) {
    return *result;
  }
  return SetTableProperty(kProperties, *this, id, data, size, kSetRule).value_or(S_OK);
}

HRESULT CSourceDevice::GetSignalStatus(DeviceSignalStatus* status) {
  if (status == nullptr) return E_INVALIDARG;
  TunerSignal signal;
  if (Failed(GetFromTuner(TunerPropertyId::kSignal, &signal))) return E_FAIL;
  const bool has_signal = signal.lock >= TunerSignal::kSignal && signal.lock <= TunerSignal::kLocked;
  *status = {.lock = has_signal ? signal.lock - TunerSignal::kSignal + 1u : 0u,
             .quality = signal.quality,
             .error_rate = signal.error_rate == TunerSignal::kUnknownRate ? 0 : signal.error_rate};
  return S_OK;
}

HRESULT CSourceDevice::GetChannelList(IUnknown* collection) {
  if (collection == nullptr) return E_INVALIDARG;
  struct {
    uint32_t count = 0;
    TunerSignal entries[kMostMeasurements];
  } block;
  const auto ask = [&](uint32_t room) {
    const uintptr_t size = sizeof block.count + room * sizeof(TunerSignal);
    return TunerGet({TunerPropertyId::kMeasurements, ToParam(&block), size}) == TunerResult::kOk && block.count > 0;
  };
  if (!ask(1)) return E_FAIL;
  const uint32_t room = std::min(block.count, kMostMeasurements);
  if (!ask(room)) return E_FAIL;

  const auto items = Query<IItemCollection>(collection);
  if (!items) return E_NOINTERFACE;
  for (const TunerSignal& entry : std::span(block.entries, std::min(block.count, room))) {
    ComPtr<IValueItem> item;
    if (const HRESULT result = CreateValueItem(IID_IValueItem, item.PutVoid()); Failed(result)) return result;
    item->Set0(entry.error_rate);
    item->Set1(entry.second_error_rate);
    item->Set2(entry.quality);
    item->Set3(entry.second_quality);
    if (const HRESULT result = items->Add(item.Get()); Failed(result)) return result;
  }
  return S_OK;
}

HRESULT CSourceDevice::GetTime(TunerPropertyId id, SYSTEMTIME* time) const {
  if (time == nullptr) return E_INVALIDARG;
  uint64_t milliseconds = 0;
  if (Failed(GetFromTuner(id, &milliseconds))) return E_FAIL;
  return StoreOut(time, MillisecondsToTime(milliseconds));
}

HRESULT CSourceDevice::SetSeekPosition(SYSTEMTIME position) {
  const uint64_t milliseconds = TimeToMilliseconds(position);
  return RefusableResultOf(TunerSet(TunerProperty::Of(TunerPropertyId::kPosition, &milliseconds)));
}

HRESULT CSourceDevice::QuerySeekRange(DeviceSeekMode& mode, TunerSeekRange& range) const {
  uint32_t word = UINT32_MAX;
  const HRESULT result = ResultOf(TunerGet(TunerProperty::Of(TunerPropertyId::kSeekMode, &word, &range)));
  mode = Succeeded(result) ? SeekModeOf(word) : DeviceSeekMode::kNone;
  return result;
}

HRESULT CSourceDevice::GetSeekMode(DeviceSeekMode* mode) {
  TunerSeekRange range;
  return mode != nullptr ? QuerySeekRange(*mode, range) : E_INVALIDARG;
}

HRESULT CSourceDevice::GetSeekInfo(DeviceSeekInfo* info) {
  if (info == nullptr) return E_INVALIDARG;
  DeviceSeekMode mode;
  TunerSeekRange range;
  if (Failed(QuerySeekRange(mode, range))) return E_FAIL;
  if (mode != DeviceSeekMode::kWithinRange) return S_FALSE;
  std::ranges::copy(range.words, info->words);
  return S_OK;
}

HRESULT CSourceDevice::SetDeviceFlag(uint32_t flag) {
  const uint32_t on = flag == kDeviceFlagOn;
  return RefusableResultOf(TunerSet(TunerProperty::Of(TunerPropertyId::kDeviceFlag, &on)));
}

HRESULT CSourceDevice::GetDeviceFlag(uint32_t* flag) {
  if (flag == nullptr) return E_INVALIDARG;
  uint32_t on = 1;
  if (Failed(GetFromTuner(TunerPropertyId::kDeviceFlag, &on))) return E_FAIL;
  return StoreOut(flag, on != 0 ? kDeviceFlagOn : kDeviceFlagOff);
}

HRESULT CSourceDevice::GetSignalLevel(DeviceSignalLevel* level) {
  const auto known = signal_level_.Get();
  return known ? StoreOut(level, *known) : E_NOINTERFACE;
}

HRESULT CSourceDevice::GetEventCallback(DeviceEventCallback* callback) {
  return StoreOut(callback, event_callback_.Get());
}

HRESULT CSourceDevice::SetEventCallback(DeviceEventCallback callback) {
  event_callback_.Set(callback);
  TunerMgr_SetEventCallback(Session(), Trampoline<&CSourceDevice::OnSessionEvent>());
  return S_OK;
}

TuneLocator CSourceDevice::LocatorOf(const TuneRequest& request) {
  switch (request.extra_kind) {
    case TuneExtraKind::kNone: return FrequencyLocator(request.frequency_hz, request.bandwidth_hz);
    case TuneExtraKind::kName: return TuneLocator::FromName(TextOrEmpty(FromParam<const char16_t>(request.extra)));
    case TuneExtraKind::kChannel: return TuneLocator::FromChannel(static_cast<uint32_t>(request.extra));
    default: return {};
  }
}

TuneLocator CSourceDevice::StepLocatorOf(const TunerScanInfo* info) {
  return info != nullptr && info->detail != 0 ? LocatorOf(*FromParam<const TuneRequest>(info->detail))
                                              : TuneLocator();
}

TuneParameters::Range CSourceDevice::RangeOf(uint32_t start_khz, uint32_t end_khz, uint32_t step_khz) {
  return {ToHertz(start_khz), ToHertz(end_khz), ToHertz(step_khz), ToHertz(step_khz), 0, TuneExtraKind::kNone};
}

TuneParameters CSourceDevice::ChannelsOf(uint32_t first, uint32_t last) {
  return {.kind = TuneParameters::kChannelRange, .channel_range = {first, last}};
}

HRESULT CSourceDevice::StartScan(TuneParameters& parameters, TunerPropertyId name_property) {
  TunerSet(TunerProperty::Of(name_property, Trampoline<&CSourceDevice::OnNameRequest>()));
  parameters.callback = Trampoline<&CSourceDevice::OnScanEvent>();
  return ResultOf(TunerMgr_Tune(Session(), &parameters));
}

void CSourceDevice::ReportScanPlainly(TunerScanEvent event) const {
  if (event == TunerScanEvent::kStarted) ReportScan(DeviceScanEvent::kStarted);
  if (event == TunerScanEvent::kStopped) ReportScan(DeviceScanEvent::kEnded, ScanValueOf(TunerResult::kStopped));
  if (event == TunerScanEvent::kComplete) ReportScan(DeviceScanEvent::kEnded);
}

HRESULT CSourceDevice::OnTunerEvent(uint32_t event, uint32_t word, const void* pointer) {
  return Guarded([&] {
    OnSessionEvent(static_cast<TunerEvent>(event), word, pointer);
    return S_OK;
  });
}

void CSourceDevice::OnSessionEvent(TunerEvent event, uint32_t, const void* pointer) {
  if (const auto* row = FindRow(kEventsForCallback, &CallbackRow::event, event)) return ReportEvent(row->report);
  if (const auto* row = FindRow(kEventsForSinks, &SinkRow::event, event)) {
    sinks_.Fire(row->code);
  } else if (event == TunerEvent::kSegmentHint) {
    sinks_.FireEnvelope(ZVMP_EV_TUNER_SegmentHint, {ToParam(pointer)});
  } else if (event == TunerEvent::kCaInfoChanged) {
    sinks_.Fire(ZVMP_EV_TUNER_CaInfoChanged, ToParam(pointer));
  } else if (pointer == nullptr) {
    return;
  } else if (event == TunerEvent::kRetuned) {
    const TuneLocator locator = LocatorOf(*static_cast<const TuneRequest*>(pointer));
    ReportEvent(DeviceEvent::kRetuned, &locator);
  } else if (event == TunerEvent::kDescription) {
    OnDescription(*static_cast<const TunerDeviceInfo*>(pointer));
  } else if (event == TunerEvent::kSeekRange) {
    OnSeekRange(*static_cast<const TunerSeekRange*>(pointer));
  } else if (event == TunerEvent::kSignalLevel) {
    OnSignalLevel(*static_cast<const TunerSignalLevel*>(pointer));
  }
}

void CSourceDevice::OnDescription(const TunerDeviceInfo& description) {
  description_.Set(description);
  ReportEvent(DeviceEvent::kName, ToUtf16(FieldText(description.name)).c_str());
  ReportEvent(DeviceEvent::kPath, ToUtf16(FieldText(description.path)).c_str());
  ReportEvent(DeviceEvent::kCapabilities, &description.capabilities);
}

void CSourceDevice::OnSeekRange(const TunerSeekRange& range) const {
  const auto mode = static_cast<uint32_t>(SeekModeOf(range.mode));
  alignas(uint64_t) const auto words = std::to_array(range.words);
  sinks_.Fire(ZVMP_EV_DTV_ByteRange, ToParam(&mode), ToParam(words.data()));
}

void CSourceDevice::OnSignalLevel(const TunerSignalLevel& signal) {
  const uint32_t level_class = signal.level < kVeryWeakLevel ? 2 : signal.level < kWeakLevel ? 1 : 0;
  signal_level_.Set(DeviceSignalLevel{signal.level, signal.flag, level_class});
  sinks_.Fire(ZVMP_EV_DTV_DeviceLevel, signal.level, signal.flag);
}

}  // namespace zvmp::source
