// The control of CMMB sources. It reads no table itself: the modules of zvmp/modules/cmmb.h do.
#pragma once

#include "tvcontrol/cmmb/access.h"
#include "tvcontrol/cmmb/decoders.h"
#include "tvcontrol/control_extension.h"

namespace zvmp {

// Ties one CMMB source together: link_ holds the tuner, decoders_ the demultiplexer and guide
// decoder, and both decoders_ and access_ work on that same link_. The application calls in
// through the overrides, while the tuner calls back through the static functions below, so state
// that both sides use sits in Shared, atomic or locked members.
class CCMMBControl final : public ControlExtension<DigitalTVControl, ICMMBControlEx> {
 public:
  explicit CCMMBControl(const ControlSetup& setup);

  HRESULT Connect(const char16_t* text) override;
  HRESULT Disconnect() override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  HRESULT GetCAInterface(ICAStatus** out) override;
  int32_t ReadData(uintptr_t first, uint32_t* size, const uint8_t** data) override;
  HRESULT SaveChannelList(const char16_t* folder) override;

  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) override;
  HRESULT StopScan() override;

  HRESULT GetPlayPosition(SYSTEMTIME* out) override { return GetTime(&ICmmbTuner::GetPosition, 0, out); }
  HRESULT GetPlayDuration(SYSTEMTIME* out) override;
  HRESULT SeekPlayPosition(SYSTEMTIME position) override;

 private:
  struct Folders {
    std::u16string service_table;
    std::u16string esg;
  };

  // Private, so outside code cannot delete the control or put it on the stack; its lifetime must
  // end through the class's own reference counting.
  ~CCMMBControl() override;

  HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) override;
  HRESULT PlayService(ITVService* service) override;
  HRESULT PlayLocatorText(const char16_t* text) override;
  HRESULT StopService() override;
  // Answers from the stored report and does not ask the tuner, so a caller gets the last values
  // put into signal_.
  HRESULT GetSignalStatus(TunerReport* out) override { return StoreOut(out, signal_.Get()); }
  HRESULT CheckWorkFolder() override;
  std::optional<Bytes> SerializeServices() override;
  HRESULT DeserializeServices(ByteSpan payload) override;
  int32_t ReadStream(MutableByteSpan destination) override { return TakeSample(destination, false); }
  HRESULT PrepareTimeShiftParams(TimeShiftParams& params) override;

  // Returns an owning pointer. Keep it in a local for the whole use, test it for null once, and
  // the tuner stays alive even if another thread empties the link meanwhile.
  ComPtr<ICmmbTuner> Tuner() const { return link_.tuner.Get(); }
  bool IsStored() const { return SourceDeliveryOf(context_type_) == SOURCE_DELIVERY_STORED; }
  HRESULT OnDeviceCreated(IUnknown* object, ICmmbCAController* ca);
  HRESULT OpenStoredSource(ICmmbTuner& tuner);
  void ReleaseTuner();
  /// Tells the modules of a live source where their files are.
  void ApplyFolders(bool load_services);
  HRESULT OnTuneDone(HRESULT result);

  static HRESULT OnTunerCallback(void* record, uintptr_t request, uint32_t code);
  static HRESULT OnTunerSample(ICmmbMediaSample* sample, uint32_t, void* context);
  static HRESULT OnEasAlert(IEasAlert* alert, void* context);
  // The body is passed as a template argument, so each static callback can hand over its own
  // lambda along with the untyped context.
  template <typename Body>
  static HRESULT FromTuner(void* context, Body body);
  HRESULT OnScanProgress(const CmmbScanRecord& record);
  HRESULT OnSignalStatus(const CmmbSignalRecord& record);
  HRESULT OnPathWanted(CmmbPathRequest& request);

  void BuildServices();
  /// -1 stands for any id or number.
  ComPtr<CCMMBTVService> FindService(uint32_t mhz, int32_t id2, int32_t number);

  HRESULT StartTunerScan(ICmmbTuner& tuner, uint32_t start, uint32_t end, uint32_t step);
  /// Answers E_FAIL when a close comes first.
  HRESULT StopTunerScan(const ComPtr<ICmmbTuner>& tuner);
  /// Waits for the scan.
  HRESULT ScanChannel(uint32_t mhz, uint32_t bandwidth_mhz);
  HRESULT StartScanThread();
  void StopScanThread();
  void ScanThreadProc(platform::StopToken& stop);

  HRESULT SetDataSource(ICmmbTuner& tuner, bool scanning);
  HRESULT RouteSample(ICmmbMediaSample& sample);
  void StopSampleProcessing();
  int32_t TakeSample(MutableByteSpan destination, bool media_only);
  // The getter is a member pointer, so one conversion from the tuner's int64_t to SYSTEMTIME can
  // serve several queries; GetPlayPosition passes GetPosition and 0 seconds.
  HRESULT GetTime(HRESULT (ICmmbTuner::*getter)(int64_t*, uint32_t), uint32_t less_seconds, SYSTEMTIME* out);

  CmmbLink link_;
  const ComPtr<CEASCtrl> alerts_ = MakeObject<CEASCtrl>();
  // Must stay below link_ and alerts_, since members are built in order of declaration and this
  // one binds references to both. The context type is copied here, so a later change to
  // context_type_ would not reach the decoders.
  CmmbDecoders decoders_{link_, *alerts_, context_type_};
  CmmbAccess access_{link_};

  CriticalSection folders_lock_;
  // Both folders start as the module folder, so they are usable before a caller has set any.
  Folders folders_ = {ModuleFolder(), ModuleFolder()};
  Shared<std::u16string> connect_text_;
  Shared<DeviceNameCallback> device_callback_;
  Shared<TunerReport> signal_;
  // While one of these is set the tuner's samples are refused.
  std::atomic<bool> tuning_ = false;
  std::atomic<bool> seeking_ = false;
  std::atomic<bool> ended_ = false;
  Bytes sample_buffer_ = Bytes(CCmmbSegmentBuffer::kLargestFrame);  // Under the data lock.
  /// During a scan, moves the multiplex from the tuner to the demultiplexer.
  platform::Thread pump_;
  CriticalSection scan_stopper_lock_;
  // Members are destroyed in reverse order, so both thread objects go before the link, decoders
  // and buffer declared above them.
  platform::Thread scan_stopper_;
};

}  // namespace zvmp
