// What the controls of all standards share.
#pragma once

#include <functional>
#include <memory>

#include "guide/program_guide.h"
#include "guide/tv_service.h"
#include "platform/thread.h"
#include "tvcontrol/control_settings.h"
#include "tvcontrol/control_state.h"
#include "tvcontrol/scan.h"
#include "tvcontrol/signal_test.h"
#include "tvcontrol/stream_pipe.h"
#include "tvcontrol/timeshift/time_shift_session.h"
#include "zvmp/source.h"
#include "zvmp/source_device.h"

namespace zvmp {

/// A sink may call anything, the player's Close included. So a control fires no event and waits for no thread while
/// it holds a lock, it works on its own references to the device, the service and the scan, and a callback from
/// another layer begins with `TryRetain(this)`.
class DigitalTVControl : public ComObject<ISourceControl, IChannelScan, IScanConfiguration, ISignalTest> {
 public:
  /// Adds the class's settings to those of its base. The factory calls it once the object is whole.
  virtual void CreateSettings();

  // ISourceControl
  IControlSettings& Settings() override { return settings_; }
  IEventSink& TunerEventSink() override { return tuner_sink_; }
  void BeginClose() override { closing_.Set(); }
  void CutDiskWaits() override { disk_cut_.Set(); }
  void PollStatus(bool force) override;

  // IDigitalTVControl
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override;
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override;
  HRESULT Connect(const char16_t*) override { return Attach(); }
  HRESULT Disconnect() override { return Detach(); }
  HRESULT GetProgramGuide(IProgramGuide** out) override { return StoreObject(out, guide_); }
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  HRESULT SelectAudioComponent(ITVService* service, IComponent* component) override;
  HRESULT GetAudioComponents(ITVService* service, IEnumComponents** out) override;
  HRESULT SelectSubtitleComponent(ITVService* service, IComponent* component) override;
  HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) override;
  HRESULT GetCAInterface(ICAStatus** out) override;
  HRESULT SetMediaBuffer(uint32_t, IUnknown*) override { return E_NOTIMPL; }
  HRESULT StartTimeShift(uint32_t flags) override;
  HRESULT StopTimeShift() override { return time_shift_.Stop(); }
  HRESULT PauseLive() override { return time_shift_.SetPaused(true); }
  HRESULT ResumeLive() override { return time_shift_.SetPaused(false); }
  HRESULT GetTimeShiftDuration(SYSTEMTIME* time, int32_t* ms) override { return time_shift_.GetDuration(time, ms); }
  HRESULT GetTimeShiftPosition(SYSTEMTIME* time, int32_t* ms) override { return time_shift_.GetPosition(time, ms); }
  HRESULT SeekTimeShift(const SYSTEMTIME* time, int32_t ms) override { return time_shift_.Seek(time, ms); }
  HRESULT GetMediaSample(const void*, uint32_t, StreamDescriptor*) override { return E_NOTIMPL; }
  int32_t ReadData(uintptr_t first, uint32_t* size, const uint8_t** data) override;
  int32_t WriteData(const uint8_t* data, uint32_t size) override { return pipe_.Write({data, size}); }
  uint32_t GetSourceType() override { return source_type_; }
  HRESULT SaveChannelList(const char16_t* folder) override;
  HRESULT LoadChannelList(const char16_t* folder) override;
  HRESULT DeleteChannelList(const char16_t* folder) override;
  HRESULT GetSourceDevice(ISourceDevice** out) override;

  // IChannelScan
  HRESULT ScanFromConfigTable(int32_t, uint32_t, uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT ScanRange(uint32_t, uint32_t, uint32_t, uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  HRESULT StopScan() override { return EndScan(); }
  HRESULT EnumServices(IEnumTVServices** out) override { return guide_->EnumServices(out); }
  HRESULT SelectLocatorText(const char16_t* text) override;
  HRESULT SelectService(ITVService* service) override;
  HRESULT SelectServiceByIndex(int32_t index) override;
  HRESULT GetCurrentService(int32_t* index, ITVService** service) override;
  HRESULT GetScanStatus(TunerReport* out) override;
  HRESULT GetTuneInfo(TunerReport* out) override;

  // IScanConfiguration
  HRESULT GetCountryList(uint32_t, int32_t*, ScanPlace*) override { return E_NOTIMPL; }
  HRESULT GetFrequencyRanges(int32_t, uint32_t, int32_t*, ScanFrequencyRange*) override { return E_NOTIMPL; }
  HRESULT GetRegionList(int32_t, int32_t*, ScanPlace*) override { return E_NOTIMPL; }
  HRESULT LoadChannelPresets(int32_t, uint32_t) override { return E_NOTIMPL; }

  // ISignalTest
  HRESULT StartSignalTest(uint32_t frequency_khz, uint32_t bandwidth_khz) override;
  HRESULT StopSignalTest() override;
  HRESULT GetSignalTestState(uint32_t* out) override {
    return StoreOut(out, signal_test_.FrequencyKhz(), E_INVALIDARG);
  }

 protected:
  /// `source_type` is the `SOURCE_TYPE_` value of the class.
  DigitalTVControl(const ControlSetup& setup, uint32_t source_type);
  void* FindInterface(const GUID& iid) override;

  /// Everything that the context, the device and the player have to say.
  virtual HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2);

  // The context and the device.

  /// Starts the context, whose worker then reports the device.
  HRESULT Attach();
  /// Ends every activity and waits for the context's worker. A subclass's waits end on `closing_`.
  HRESULT Detach();
  /// Keeps the device and listens to it. False when it is no `ISourceDevice`.
  bool BindDevice(IUnknown* device);
  /// Closes it, after which none of its callbacks begins.
  void UnbindDevice();
  ComPtr<ISourceDevice> Device() const { return device_.Get(); }
  /// `kNoAccess` also without a device.
  DeviceState AccessToDevice() const;
  /// What the control is known by at the context, the device and the player.
  uintptr_t Cookie() { return ToParam(static_cast<ISourceControl*>(this)); }
  bool IsLive() const { return SourceDeliveryOf(context_type_) == SOURCE_DELIVERY_LIVE; }
  /// The locator text of a place, to which a service adds its query.
  std::u16string BaseLocatorText(const TuneLocator& locator) const;

  // Services.

  /// Null in a control that makes no services of its own.
  virtual ComPtr<CTVService> NewServiceObject() { return nullptr; }
  /// A service known only by its locator text; null when the text does not do.
  ComPtr<CTVService> CreateService(const char16_t* text, uint32_t country_code, uint32_t key_id);
  /// Answers the number of services in the guide.
  virtual int32_t AddService(ITVService* service) { return guide_->AddTVService(service); }
  /// Tells the host what the `kRefreshed` flags say has changed.
  virtual void UpdateService(uint32_t flags, ITVService& service);

  ComPtr<ITVService> CurrentService() const { return current_service_.Get(); }
  void SetCurrentService(ITVService* service) { current_service_.Set(service); }
  virtual HRESULT PlayService(ITVService* service) { return StartStatusThread(service); }
  virtual HRESULT PlayLocatorText(const char16_t*) { return E_NOTIMPL; }
  virtual HRESULT StopService() { return StopStatusThread(); }
  /// Makes the service current, in place of one that is, and polls the signal status while it stays so.
  HRESULT StartStatusThread(ITVService* service);
  HRESULT StopStatusThread();
  virtual HRESULT GetSignalStatus(TunerReport* out);
  /// Has the player stop, select the service and play, later and on its notifier thread. Without a service it stops
  /// and tunes the current one again.
  HRESULT RestartPlayback(ITVService* service);
  /// Has the player stop its recording, its time shift and its engine.
  void StopPlayer();
  /// Stops the service if that is what it takes, and enters the state.
  HRESULT Interrupt(DTVState wanted);

  // Scanning.

  /// Stops playback, unless the control is connecting, and empties the guide. Anything but S_OK is a refusal.
  virtual HRESULT BeginScan(uintptr_t cookie, IEventSink* sink);
  HRESULT EndScan();
  /// On the context's worker: scans the one stream that the device has been told of, and waits for the end. The
  /// host hears no scan event. S_FALSE when there is no service, E_FAIL when the control is being closed.
  HRESULT ScanNamedStream();
  /// Starts the scan of `ScanNamedStream`: the tuner searches by itself, for the one stream it was told of.
  virtual HRESULT ScanByName(uintptr_t, IEventSink*) { return E_NOTIMPL; }
  /// From `BeginScan` to `EndScan`, and so still there after `SetIdle`.
  std::shared_ptr<Scan> CurrentScan() const { return scan_.Get(); }
  std::shared_ptr<Scan> OpenScan(uintptr_t cookie, IEventSink* sink);
  HRESULT NotifyScanEvent(uint32_t code, uintptr_t p1, uintptr_t p2);
  virtual void NoteServiceCount();
  void SetIdle() { state_.Leave(DTVState::kScanning); }
  /// Whether a signal test can tune this control's device.
  virtual bool CanTuneSignalTest() const { return false; }

  // Settings and saved lists.

  virtual HRESULT ApplyTimeOffsetSetting() { return S_OK; }
  virtual HRESULT CheckWorkFolder();
  std::u16string WorkFolder() { return settings_.Text(kSettingWorkFolder).value_or(u""); }
  /// Where this source's guides are kept. Empty without a work folder.
  std::u16string MakeEpgFolder();
  /// Nothing when the list would lose services that the guide holds, so that no save answers S_OK for a list
  /// that its load cannot read back.
  virtual std::optional<Bytes> SerializeServices() { return Bytes(); }
  /// Fills the empty guide.
  virtual HRESULT DeserializeServices(ByteSpan) { return E_NOTIMPL; }

  // The stream.

  /// The live stream, as a `PullFunction` gives it. During time shift its writer thread calls this, without the
  /// data lock, which it must not take.
  virtual int32_t ReadStream(MutableByteSpan destination) { return pipe_.ReadFromStream(destination); }
  /// Adds what only the standard knows. A failure keeps time shift from starting.
  virtual HRESULT PrepareTimeShiftParams(TimeShiftParams&) { return S_OK; }

  /// Runs `tick` at that interval for as long as the control lives and the thread is not stopped.
  bool StartPeriodic(platform::Thread& thread, const char* name, Milliseconds interval, std::function<void()> tick);

  const uint32_t source_type_;
  const ComPtr<ISourceContext> context_;
  /// With the delivery bits.
  const uint32_t context_type_;
  const ComPtr<ISourceContextControl> context_control_;
  const ComPtr<CProgramGuide> guide_;
  CEventSinkList sinks_;
  ControlState state_;
  ControlSettings settings_;
  StreamPipe pipe_;
  Shared<ComPtr<ICAStatus>> ca_object_;
  Shared<ComPtr<IUnknown>> customize_plugin_;
  /// Set from the start of `Detach` until the next `Attach`.
  platform::Event closing_;
  /// Set by a Close from its beginning, which may be before `closing_`, until the next `Attach`.
  platform::Event disk_cut_;
  /// Serialises the engine's reads and the changes of where they come from.
  CriticalSection data_lock_;
  TimeShiftSession time_shift_{data_lock_, {ReadRaw, this}};

 private:
  class TunerSink final : public ComPart<IEventSink> {
   public:
    explicit TunerSink(DigitalTVControl& control)
        : ComPart(static_cast<ISourceControl&>(control)), control_(control) {}
    HRESULT OnEvent(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t p2) override {
      return Guarded([&] { return control_.OnTunerEvent(code, p1, p2); });
    }

   private:
    DigitalTVControl& control_;
  };

  void ReportSignalTest();
  static int32_t ReadRaw(MutableByteSpan destination, void* control);

  TunerSink tuner_sink_{*this};
  Shared<ComPtr<ISourceDevice>> device_;
  Shared<ComPtr<ITVService>> current_service_;
  Shared<std::shared_ptr<Scan>> scan_;
  Shared<TunerReport> last_status_;

  Shared<std::u16string> time_shift_folder_;
  Shared<uint32_t> time_shift_length_;
  Bytes read_buffer_;

  SignalTest signal_test_;
  Shared<ComPtr<ITVService>> service_before_test_;
  platform::Thread signal_test_thread_;
  platform::Thread status_thread_;
};

}  // namespace zvmp
