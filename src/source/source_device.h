// What all source devices have in common.
#pragma once

#include <algorithm>
#include <atomic>

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "framework/property_table.h"
#include "platform/thread.h"
#include "source/source_description.h"
#include "source/tuner/tuner_manager.h"
#include "zvmp/com_object.h"
#include "zvmp/source_device.h"

namespace zvmp::source {

inline constexpr uint32_t kHertzPerKilohertz = 1000;

/// Has no lock of its own: the tuner manager orders what needs ordering, and each value is guarded alone.
class CSourceDevice : public ComObject<ISourceDevice> {
 public:
  CSourceDevice(const SourceDescription& source, TunerStandard standard);
  ~CSourceDevice() override;

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Unadvise(cookie, sink); }
  HRESULT Open() override;
  HRESULT Close() override;
  HRESULT SetAccessMode(DeviceAccess access) override;
  HRESULT ReleaseAccess() override;
  HRESULT GetState(DeviceState* state) override;
  HRESULT Tune(const TuneLocator* locator) override;
  HRESULT Reset() override { return ResultOf(TunerMgr_Reset(Session())); }
  HRESULT SetDataCallback() override { return ResultOf(TunerMgr_SetDataCallback(Session(), DataPath())); }
  HRESULT ClearDataCallback() override { return ResultOf(TunerMgr_ClearDataCallback(Session())); }
  HRESULT GetTuneStatus(uint32_t* tuned, TuneLocator* locator) override;
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;

  HRESULT GetSignalStatus(DeviceSignalStatus* status) override;
  HRESULT GetChannelList(IUnknown* collection) override;
  HRESULT SetContextFlag(uint32_t flag) override { return SetWord(TunerPropertyId::kRepeatBlocks, flag); }
  HRESULT GetContextFlag(uint32_t* flag) override { return GetFromTuner(TunerPropertyId::kRepeatBlocks, flag); }
  HRESULT SetScanMode(uint32_t mode) override { return SetWord(TunerPropertyId::kScanMode, mode); }
  HRESULT GetScanMode(uint32_t* mode) override { return GetFromTuner(TunerPropertyId::kScanMode, mode); }
  HRESULT GetSeekPosition(SYSTEMTIME* position) override { return GetTime(TunerPropertyId::kPosition, position); }
  HRESULT SetSeekPosition(SYSTEMTIME position) override;
  HRESULT GetMediaDuration(SYSTEMTIME* duration) override { return GetTime(TunerPropertyId::kDuration, duration); }
  HRESULT GetSeekMode(DeviceSeekMode* mode) override;
  HRESULT GetSeekInfo(DeviceSeekInfo* info) override;
  HRESULT SetDeviceFlag(uint32_t flag) override;
  HRESULT GetDeviceFlag(uint32_t* flag) override;
  HRESULT OnTunerEvent(uint32_t event, uint32_t word, const void* pointer) override;

 protected:
  static constexpr SizeRule kGetRule = {SizeRule::kAtLeast, E_OUTOFMEMORY};
  static constexpr SizeRule kSetRule = {SizeRule::kExactly, E_UNEXPECTED};
  static constexpr SizeRule kSetCallbackRule = {SizeRule::kExactly, E_OUTOFMEMORY};

  static HRESULT ResultOf(TunerResult result) { return result == TunerResult::kOk ? S_OK : E_FAIL; }
  /// The value of a scan report.
  static int32_t ScanValueOf(TunerResult result) { return result == TunerResult::kOk ? 0 : -1; }
  static TuneLocator LocatorOf(const TuneRequest& request);
  /// The request that a report of `TunerScanEvent::kStep` is about.
  static TuneLocator StepLocatorOf(const TunerScanInfo* info);
  static TuneParameters::Range RangeOf(uint32_t start_khz, uint32_t end_khz, uint32_t step_khz);
  /// Whether a request can name every frequency of the range; one that cannot would be scanned in part.
  static bool Holds(uint32_t start_khz, uint32_t end_khz) {
    return std::max(start_khz, end_khz) <= TuneParameters::kMaxKilohertz;
  }
  static TuneParameters ChannelsOf(uint32_t first, uint32_t last);

  /// What the tuner manager is to call with the stream.
  virtual TunerDataCallback DataPath() = 0;
  virtual void OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) = 0;
  /// A class's own properties, which come before the common ones. The arguments have been checked.
  virtual std::optional<HRESULT> GetOwnProperty(const GUID&, void*, uint32_t*) { return std::nullopt; }
  virtual std::optional<HRESULT> SetOwnProperty(const GUID&, const void*, uint32_t) { return std::nullopt; }

  TunerSessionId Session() const { return session_; }
  const CEventSinkList& Sinks() const { return sinks_; }

  /// `name_property` is the one through which the driver may ask for a name.
  HRESULT StartScan(TuneParameters& parameters, TunerPropertyId name_property = TunerPropertyId::kNameCallback);
  void ReportScan(DeviceScanEvent event, int32_t value = 0, const void* data = nullptr) const {
    Invoke(scan_callback_, event, value, data);
  }
  /// The reports that need no more than their event; the end of a complete scan among them.
  void ReportScanPlainly(TunerScanEvent event) const;
  DeviceDataCallback StreamCallback() const { return stream_callback_.Get(); }

  TunerResult TunerGet(TunerProperty property) const { return TunerMgr_GetProperty(Session(), &property); }
  TunerResult TunerSet(const TunerProperty& property) const { return TunerMgr_SetProperty(Session(), &property); }
  template <typename T>
  HRESULT GetFromTuner(TunerPropertyId id, T* value) const {
    return value != nullptr ? ResultOf(TunerGet(TunerProperty::Of(id, value))) : E_INVALIDARG;
  }

  /// Calls a client's callback; answers 0 when none is set.
  template <typename Result, typename... Parameters, typename... Arguments>
  static Result Invoke(const Shared<Callback<Result(void*, Parameters...)>>& callback, Arguments... arguments) {
    const auto [function, context] = callback.Get();
    return function != nullptr ? function(context, arguments...) : Result();
  }

  /// A member function as a callback for the tuner manager. The device is kept for the length of each call, and a
  /// call that finds it being destroyed does nothing.
  template <auto kMethod>
  auto Trampoline() {
    return Callback{Forwarder<kMethod>::Call, static_cast<void*>(this)};
  }

 private:
  template <auto kMethod>
  struct Forwarder;
  template <typename Device, typename Result, typename... Parameters, Result (Device::*kMethod)(Parameters...)>
  struct Forwarder<kMethod> {
    static Result Call(void* context, Parameters... parameters) {
      // The driver's thread may be one that an operation of the player's waits for.
      const platform::AsLibraryThread driver_thread;
      const ComPtr<CSourceDevice> device = TryRetain(static_cast<CSourceDevice*>(context));
      return device ? (static_cast<Device&>(*device).*kMethod)(parameters...) : Result();
    }
  };

  static const Property<CSourceDevice> kProperties[];
  static const Property<CSourceDevice> kCallbackProperties[];

  HRESULT SetWord(TunerPropertyId id, uint32_t value) { return ResultOf(TunerSet({id, value, sizeof value})); }
  HRESULT GetTime(TunerPropertyId id, SYSTEMTIME* time) const;
  HRESULT QuerySeekRange(DeviceSeekMode& mode, TunerSeekRange& range) const;
  HRESULT GetSignalLevel(DeviceSignalLevel* level);
  HRESULT GetEventCallback(DeviceEventCallback* callback);
  HRESULT SetEventCallback(DeviceEventCallback callback);

  int32_t OnNameRequest(char16_t* buffer, uint32_t characters) {
    return Invoke(name_callback_, buffer, characters);
  }
  void OnSessionEvent(TunerEvent event, uint32_t word, const void* pointer);
  void OnDescription(const TunerDeviceInfo& description);
  void OnSeekRange(const TunerSeekRange& range) const;
  void OnSignalLevel(const TunerSignalLevel& signal);
  void ReportEvent(DeviceEvent event, const void* data = nullptr) const { Invoke(event_callback_, event, 0, data); }

  const TunerStandard standard_;
  Shared<TunerDeviceInfo> description_;
  std::atomic<TunerSessionId> session_ = TunerSessionId::kNone;
  CEventSinkList sinks_;
  Shared<TuneLocator> locator_;
  Shared<std::optional<DeviceSignalLevel>> signal_level_;
  Shared<DeviceEventCallback> event_callback_;
  Shared<DeviceScanCallback> scan_callback_;
  Shared<DeviceDataCallback> stream_callback_;
  Shared<DeviceNameCallback> name_callback_;
};

/// The device class `Base` with one more interface, whose common operations are those of the device.
template <typename Base, typename Interface>
class DeviceWith : public ComExtension<Base, Interface> {
 public:
  template <typename... Arguments>
  explicit DeviceWith(const Arguments&... arguments) : ComExtension<Base, Interface>(arguments...) {}

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return Base::Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return Base::Unadvise(cookie, sink); }
  HRESULT Open() override { return Base::Open(); }
  HRESULT Close() override { return Base::Close(); }
  HRESULT SetAccessMode(DeviceAccess access) override { return Base::SetAccessMode(access); }
  HRESULT ReleaseAccess() override { return Base::ReleaseAccess(); }
  HRESULT GetState(DeviceState* state) override { return Base::GetState(state); }
  HRESULT Tune(const TuneLocator* locator) override { return Base::Tune(locator); }
  HRESULT Reset() override { return Base::Reset(); }
  HRESULT SetDataCallback() override { return Base::SetDataCallback(); }
  HRESULT ClearDataCallback() override { return Base::ClearDataCallback(); }
  HRESULT GetTuneStatus(uint32_t* tuned, TuneLocator* locator) override {
    return Base::GetTuneStatus(tuned, locator);
  }
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override {
    return Base::GetProperty(id, buffer, size);
  }
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override {
    return Base::SetProperty(id, data, size);
  }
};

}  // namespace zvmp::source
