// A context, a device and a control that do only what the player asks of them.
#pragma once

#include <map>

#include "framework/event_sink_list.h"
#include "guide/program_guide.h"
#include "guide/tv_service.h"
#include "player/open_source.h"

namespace zvmp::test {

/// Keeps whatever is set, and hands it back.
class PropertyBag {
 public:
  // Only the first 32 bits of the id are the key, so two ids that share `data1` share one slot.
  // The bytes are copied and replace an earlier value of whatever size.
  HRESULT Set(const GUID& id, const void* data, uint32_t size) {
    const std::lock_guard lock(mutex_);
    values_[id.data1] = ToBytes({static_cast<const uint8_t*>(data), size});
    return S_OK;
  }
  // The size asked for must equal the stored size exactly: a 4-byte value read as 8 bytes gives
  // E_NOTIMPL. An id that was never set is inserted here as an empty entry, so a read of one or
  // more bytes fails in the same way. `size` is only read, never written back.
  HRESULT Get(const GUID& id, void* out, const uint32_t* size) {
    const std::lock_guard lock(mutex_);
    if (values_[id.data1].size() != *size) return E_NOTIMPL;
    std::memcpy(out, values_[id.data1].data(), *size);
    return S_OK;
  }

 private:
  // `Get` needs the lock as much as `Set` does, because its lookup can insert an entry.
  std::mutex mutex_;
  std::map<uint32_t, Bytes> values_;
};

// Answers only the question of its type. The other overrides are private but can still be called
// through `ISourceContext`, because C++ checks access against the static type of the call.
class FakeContext final : public ComObject<ISourceContext> {
 public:
  explicit FakeContext(uint32_t type) : type_(type) {}

  HRESULT GetType(uint32_t* type) override { return StoreOut(type, type_); }

 private:
  HRESULT GetName(char16_t*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetFriendlyName(char16_t*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetStandard(char16_t*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetInfo(SourceContextInfo*) override { return E_NOTIMPL; }
  HRESULT Post5(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT Post6(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT Post7(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT Post8(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnCreateDevice(uintptr_t) override { return E_NOTIMPL; }
  HRESULT OnTune(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnReset(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnCommand5(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnCommand6(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnCommand7(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnCommand8(uintptr_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT PostCommand(SourceCommand, IUnknown*, uintptr_t, bool) override { return E_NOTIMPL; }
  HRESULT CancelCommand(SourceCommand, IUnknown*) override { return E_NOTIMPL; }
  HRESULT FlushCommands() override { return E_NOTIMPL; }
  HRESULT Fire(uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return E_NOTIMPL; }

  const uint32_t type_;
};

// Keeps properties in a bag, and can be told to refuse a seek position or to hold a byte-offset
// move. A held move blocks its calling thread inside `SetProperty`, so `Stop` has to come from
// another thread.
class FakeDevice final : public ComObject<ISourceDevice, IHTTPSourceDevice, IMMSSourceDevice> {
 public:
  // Stores the raw bytes of `value`, so a reader has to ask with the same `sizeof`. It goes
  // through `SetProperty` and so meets the same conditions: a preset of DEVPROP_ByteOffset blocks
  // while `holds_moves` is true.
  template <typename T>
  void Preset(const GUID& id, const T& value) {
    SetProperty(id, &value, sizeof value);
  }

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks.Unadvise(cookie, sink); }
  HRESULT GetProperty(const GUID& id, void* out, uint32_t* size) override { return properties_.Get(id, out, size); }
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override {
    if (id == DEVPROP_ByteOffset && holds_moves) {
      // Counted before the wait, so that a test can watch this number to learn that a move has
      // arrived, and only then call `Stop`.
      ++moves_held;
      stopped_.Wait();
      // A move that was held fails once it is let go, and its offset is not stored.
      return E_FAIL;
    }
    // `seek_result` matters only for DEVPROP_SeekPosition and only when it is a failure; the value
    // is then not stored and an earlier one stays. A success code other than S_OK is not passed
    // on, since the bag's own result is returned instead.
    return id == DEVPROP_SeekPosition && Failed(seek_result) ? seek_result : properties_.Set(id, data, size);
  }
  /// Gives up a move that it holds.
  HRESULT Stop() override {
    // Counts every call, also one that finds no move to let go.
    ++stops;
    stopped_.Set();
    return S_OK;
  }

  CEventSinkList sinks;
  HRESULT seek_result = S_OK;
  // Chooses which of the two network interfaces the device admits to. It is read at each lookup,
  // so set it before the player asks for either.
  bool is_mms = false;
  /// While true, a move to a byte offset waits, as for a server that does not answer, until `Stop`.
  std::atomic<bool> holds_moves = false;
  // Atomic, like its neighbours, because the thread of a held move changes it while the test's
  // thread reads it.
  std::atomic<int> moves_held = 0;
  std::atomic<int> stops = 0;

 private:
  // Hides one of the two network interfaces although the class implements both: with `is_mms`
  // true, IHTTPSourceDevice is not found, and with false, IMMSSourceDevice is not. Other ids take
  // the usual lookup.
  void* FindInterface(const GUID& iid) override {
    return iid == (is_mms ? IID_IHTTPSourceDevice : IID_IMMSSourceDevice) ? nullptr
                                                                          : ComExtension::FindInterface(iid);
  }

  // The device keeps no state for these. Seeks and byte offsets in particular are seen only when
  // they come as properties: `SetSeekPosition` and `SetByteOffset` below store nothing.
  HRESULT Open() override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT SetAccessMode(DeviceAccess) override { return E_NOTIMPL; }
  HRESULT ReleaseAccess() override { return E_NOTIMPL; }
  HRESULT GetState(DeviceState*) override { return E_NOTIMPL; }
  HRESULT Tune(const TuneLocator*) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT SetDataCallback() override { return E_NOTIMPL; }
  HRESULT ClearDataCallback() override { return E_NOTIMPL; }
  HRESULT GetTuneStatus(uint32_t*, TuneLocator*) override { return E_NOTIMPL; }
  HRESULT GetSignalStatus(DeviceSignalStatus*) override { return E_NOTIMPL; }
  HRESULT GetChannelList(IUnknown*) override { return E_NOTIMPL; }
  HRESULT SetContextFlag(uint32_t) override { return E_NOTIMPL; }
  HRESULT GetContextFlag(uint32_t*) override { return E_NOTIMPL; }
  HRESULT SetScanMode(uint32_t) override { return E_NOTIMPL; }
  HRESULT GetScanMode(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetSeekPosition(SYSTEMTIME*) override { return E_NOTIMPL; }
  HRESULT SetSeekPosition(SYSTEMTIME) override { return E_NOTIMPL; }
  HRESULT GetMediaDuration(SYSTEMTIME*) override { return E_NOTIMPL; }
  HRESULT GetSeekMode(DeviceSeekMode*) override { return E_NOTIMPL; }
  HRESULT GetSeekInfo(DeviceSeekInfo*) override { return E_NOTIMPL; }
  HRESULT SetDeviceFlag(uint32_t) override { return E_NOTIMPL; }
  HRESULT GetDeviceFlag(uint32_t*) override { return E_NOTIMPL; }
  HRESULT OnTunerEvent(uint32_t, uint32_t, const void*) override { return E_NOTIMPL; }
  HRESULT OpenUrl(const char16_t*) override { return E_NOTIMPL; }
  HRESULT AddEntry(const NetworkEntry*) override { return E_NOTIMPL; }
  HRESULT RemoveEntry(const NetworkEntry*) override { return E_NOTIMPL; }
  HRESULT GetByteExtent(uint64_t*) override { return E_NOTIMPL; }
  HRESULT GetByteOffset(uint64_t*) override { return E_NOTIMPL; }
  HRESULT SetByteOffset(uint64_t) override { return E_NOTIMPL; }

  PropertyBag properties_;
  // Set by `Stop` and waited for by a held move in `SetProperty`.
  platform::Event stopped_;
};

// Plays the control that the player drives. `AddService` supplies the current service that the
// component getters read, `shifting` is the whole state of the time shift, and the public fields
// let a test choose results or watch calls.
class FakeControl final : public ComObject<ISourceControl, IChannelScan, IControlSettings, INetStreamControlEx> {
 public:
  // The one id that `GetSettingIds` lists and `GetSettingValue` answers, with 1.
  static constexpr uint32_t kOwnSetting = 12;

  FakeControl(const ControlSetup& setup, ComPtr<IEventSink> tuner_sink)
      : buffer(setup.buffer), type_(setup.source_type), tuner_sink_(std::move(tuner_sink)) {
    // The sink is registered during construction, so it misses no event fired later. `guide_`
    // already exists here, because member initializers run before this body.
    Advise(setup.cookie, setup.sink);
  }

  /// Lists a service with these components and makes it the current one.
  ComPtr<CTVService> AddService(const std::vector<ComponentValues>& components = {},
                                ComPtr<CTVService> service = MakeObject<CTVService>()) {
    // `Add` wants somewhere to write an index; the value is not used.
    int32_t index = 0;
    for (const auto& values : components)
      service->ComponentList().Add(MakeObject<CComponent>(values).Get(), &index);
    // Made current before the guide is told, so that code run from `AddTVService` would already
    // find this service if it asked for the current one.
    current_.Set(service);
    guide_->AddTVService(service.Get());
    return service;
  }

  // One registration serves both the control's events and the guide's. Only the result from
  // `sinks` is returned. `Unadvise` mirrors this, so a sink leaves both lists together.
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override {
    guide_->Advise(cookie, sink);
    return sinks.Advise(cookie, sink);
  }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override {
    guide_->Unadvise(cookie, sink);
    return sinks.Unadvise(cookie, sink);
  }
  HRESULT Connect(const char16_t*) override {
    // Fired for success and failure alike, before the call returns, and with the same code that
    // the caller then gets.
    sinks.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(connect_result));
    return connect_result;
  }
  HRESULT Disconnect() override {
    // Runs before the flag is set, so a callback that blocks or looks around still sees
    // `disconnected` as false.
    if (on_disconnect) on_disconnect();
    disconnected = true;
    return S_OK;
  }
  HRESULT GetProperty(const GUID& id, void* out, uint32_t* size) override { return properties_.Get(id, out, size); }
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override {
    // For the time shift folder the size counts UTF-16 units, not bytes, so it is doubled for the
    // bag. For example, "shift" with its terminator is 6 units and is stored as 12 bytes.
    return properties_.Set(id, data, id == DTVPROP_TimeShiftFolder ? 2 * size : size);
  }

  const ComPtr<IMediaByteBuffer> buffer;
  CEventSinkList sinks;
  ComPtr<FakeDevice> device;
  HRESULT connect_result = S_OK;
  std::function<void()> on_disconnect;
  std::atomic<bool> disconnected = false;
  std::atomic<bool> shifting = false;
  std::atomic<int> polls = 0;

 private:
  // INetStreamControlEx is found only when the source type is of the network kind, so other
  // sources look as if the class did not implement it.
  void* FindInterface(const GUID& iid) override {
    if (iid == IID_INetStreamControlEx && SourceKindOf(type_) != SOURCE_TYPE_NETWORK) return nullptr;
    return ComExtension::FindInterface(iid);
  }

  IControlSettings& Settings() override { return *this; }
  IEventSink& TunerEventSink() override { return *tuner_sink_; }
  void PollStatus(bool) override { ++polls; }
  void BeginClose() override {}
  void CutDiskWaits() override {}
  uint32_t GetSourceType() override { return type_; }
  HRESULT GetProgramGuide(IProgramGuide** out) override { return StoreObject(out, guide_); }
  // Without a `device` the answer is E_POINTER; a test that needs one assigns the field first.
  HRESULT GetSourceDevice(ISourceDevice** out) override { return device ? StoreObject(out, device) : E_POINTER; }
  HRESULT GetCurrentService(int32_t*, ITVService** out) override { return StoreObject(out, current_.Get()); }
  // The service passed in is ignored, here and for subtitles: the list is that of the current
  // service. `AddService` must therefore have run first.
  HRESULT GetAudioComponents(ITVService*, IEnumComponents** out) override {
    return current_.Get()->ComponentList().EnumCategory(ComponentCategory::kAudio, out);
  }
  HRESULT GetSubtitleComponents(ITVService*, IEnumComponents** out) override {
    return current_.Get()->ComponentList().EnumCategory(ComponentCategory::kCaption, out);
  }
  // Hands the caller's size back as the payload type, so the number asked for decides the answer.
  // The sample data is not looked at.
  HRESULT GetMediaSample(const void*, uint32_t size, StreamDescriptor* out) override {
    return StoreOut(&out->payload_type, size);
  }
  int32_t ReadData(uintptr_t, uint32_t* size, const uint8_t** data) override {
    if (data == nullptr) return 0;  // A CMMB read.
    // The smallest of the request, what is buffered and the block: a request for 10000 bytes with
    // 6000 buffered gets 4096. Without a buffer the count is 0.
    const uint32_t count = buffer ? std::min({*size, buffer->GetCount(), uint32_t{sizeof block_}}) : 0;
    // On this path `*data` is left as it was, so a caller must check the returned count before
    // using the pointer.
    if (count == 0 || Failed(buffer->Read(block_, count))) return 0;
    *data = block_;
    // The count is given only as the return value, and `*size` stays unchanged. The bytes lie in
    // `block_`, so the next read overwrites them.
    return static_cast<int32_t>(count);
  }

  // `exchange` switches the state and reports the old one in a single step: the first start gives
  // S_OK and a second one S_FALSE, while a stop with nothing running gives E_FAIL.
  HRESULT StartTimeShift(uint32_t) override { return shifting.exchange(true) ? S_FALSE : S_OK; }
  HRESULT StopTimeShift() override { return shifting.exchange(false) ? S_OK : E_FAIL; }
  // Pause, resume and seek share this answer: S_OK during a time shift, E_FAIL otherwise. No
  // position or paused state is kept.
  HRESULT PauseLive() override { return shifting ? S_OK : E_FAIL; }
  HRESULT ResumeLive() override { return PauseLive(); }
  HRESULT SeekTimeShift(const SYSTEMTIME*, int32_t) override { return PauseLive(); }

  HRESULT GetSettingIds(uint32_t* count, uint32_t* ids) override {
    *count = 1;
    return StoreOut(ids, kOwnSetting);
  }
  HRESULT GetSettingValue(uint32_t id, int32_t* value) override {
    return id == kOwnSetting ? StoreOut(value, 1) : E_NOTIMPL;
  }

  HRESULT SelectAudioComponent(ITVService*, IComponent*) override { return E_NOTIMPL; }
  HRESULT SelectSubtitleComponent(ITVService*, IComponent*) override { return E_NOTIMPL; }
  HRESULT GetCAInterface(ICAStatus**) override { return E_NOTIMPL; }
  HRESULT SetMediaBuffer(uint32_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetTimeShiftDuration(SYSTEMTIME*, int32_t*) override { return E_NOTIMPL; }
  HRESULT GetTimeShiftPosition(SYSTEMTIME*, int32_t*) override { return E_NOTIMPL; }
  // The return type is a plain number here, and the failure code is negative as an `int32_t`, so
  // it cannot be taken for a count of bytes.
  int32_t WriteData(const uint8_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT SaveChannelList(const char16_t*) override { return E_NOTIMPL; }
  HRESULT LoadChannelList(const char16_t*) override { return E_NOTIMPL; }
  HRESULT DeleteChannelList(const char16_t*) override { return E_NOTIMPL; }
  HRESULT ScanFromConfigTable(int32_t, uint32_t, uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT ScanRange(uint32_t, uint32_t, uint32_t, uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT StopScan() override { return E_NOTIMPL; }
  HRESULT EnumServices(IEnumTVServices**) override { return E_NOTIMPL; }
  HRESULT SelectLocatorText(const char16_t*) override { return E_NOTIMPL; }
  HRESULT SelectService(ITVService*) override { return E_NOTIMPL; }
  HRESULT SelectServiceByIndex(int32_t) override { return E_NOTIMPL; }
  HRESULT GetScanStatus(TunerReport*) override { return E_NOTIMPL; }
  HRESULT GetTuneInfo(TunerReport*) override { return E_NOTIMPL; }
  HRESULT GetSettingValueList(uint32_t, uint32_t*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetSettingRange(uint32_t, int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
  HRESULT SetSettingValue(uint32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT GetSettingString(uint32_t, uint32_t*, char16_t*) override { return E_NOTIMPL; }
  HRESULT SetSettingString(uint32_t, const char16_t*) override { return E_NOTIMPL; }

  const uint32_t type_;
  const ComPtr<IEventSink> tuner_sink_;
  const ComPtr<CProgramGuide> guide_ = MakeObject<CProgramGuide>();
  Shared<ComPtr<CTVService>> current_;
  PropertyBag properties_;
  uint8_t block_[4096];
};

}  // namespace zvmp::test
