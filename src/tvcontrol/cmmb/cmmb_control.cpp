#include "tvcontrol/cmmb/cmmb_control.h"

#include "framework/bit_reader.h"
#include "framework/byte_writer.h"
#include "framework/locator.h"
#include "framework/property_table.h"
#include "framework/scoped_value.h"
#include "framework/time_span.h"
#include "platform/text.h"
#include "tvcontrol/cmmb/service_table.h"

namespace zvmp {
namespace {

/// A recording is scanned as if it were on the air here.
constexpr uint32_t kStoredSourceMhz = 474;
constexpr Milliseconds kRetryInterval = 500ms;
constexpr int kPlayTries = 3;
constexpr Milliseconds kChannelScanTime = 6500ms;
constexpr Milliseconds kPumpInterval = 10ms;
constexpr uint32_t kPumpBlockSize = 65536;
constexpr Milliseconds kPauseAfterEnd = 1s;
constexpr size_t kPayloadSize = 2 * kMaxPath * sizeof(char16_t);
constexpr int32_t kAny = -1;

constinit thread_local bool is_tuner_thread = false;

uint32_t ToMhz(uint32_t mhz_or_khz) { return mhz_or_khz > kKhzPerMhz ? mhz_or_khz / kKhzPerMhz : mhz_or_khz; }

std::u16string AsPath(std::u16string_view text) { return std::u16string(text.substr(0, kMaxPath - 1)); }

std::u16string ReadPathField(BitReader& in) {
  char16_t field[kMaxPath];
  for (char16_t& character : field) character = in.U16Le();
  return AsPath(FieldText(field));
}

/// "id1/id2/number"; `kAny` for what is missing.
std::array<int32_t, 3> ReadQuery(std::u16string_view query) {
  std::array<int32_t, 3> numbers = {kAny, kAny, kAny};
  for (int32_t& number : numbers) {
    number = TakeDecimal(query).value_or(kAny);
    if (!TakePrefix(query, u"/")) break;
  }
  return numbers;
}

void AskForPath(ICmmbTuner& tuner) {
  const uint32_t on = 1;
  tuner.SetParam(kCmmbTunerAskForPath, &on, sizeof on);
}

}  // namespace

CCMMBControl::CCMMBControl(const ControlSetup& setup)
    : ControlExtension(setup, SOURCE_TYPE_CMMB),
      link_{.retain = [this] { return ComPtr<IUnknown>(ComPtr<ISourceControl>(TryRetain(this))); },
            .current_service = [this] { return CurrentService().As<CCMMBTVService>(); },
            .sinks = sinks_,
            .guide = *guide_,
            .closing = closing_} {
  alerts_->SetCallback(OnEasAlert, this);
}

CCMMBControl::~CCMMBControl() {
  closing_.Set();
  pump_.Stop();
  alerts_->Monitor().Stop();
  ReleaseTuner();
}

// Connecting.

HRESULT CCMMBControl::Connect(const char16_t* text) {
  return Guarded([&] {
    if (text != nullptr) connect_text_.Set(AsPath(text));
    sinks_.Fire(ZVMP_EV_DTV_Connected, ToParam(u"mfs"));
    sinks_.Fire(ZVMP_EV_DTV_ConnectBegin);
    alerts_->StartMonitor();
    const HRESULT result = Attach();
    if (Failed(result)) sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result));
    return Succeeded(result) && Tuner() ? S_OK : result;
  });
}

HRESULT CCMMBControl::Disconnect() {
  const HRESULT result = Detach();
  for (platform::Thread* thread : {&pump_, &alerts_->Monitor()}) {
    // A sink on one of these may be waiting for the tuner's thread.
    is_tuner_thread ? thread->RequestStop() : thread->Stop();
  }
  ReleaseTuner();
  return result;
}

void CCMMBControl::ReleaseTuner() {
  if (const auto tuner = link_.tuner.Exchange(nullptr)) {
    tuner->Stop();
    tuner->SetCallback(nullptr, nullptr);
    StopSampleProcessing();
    IsStored() ? tuner->Close() : tuner->Stop();
  }
  StopSampleProcessing();
  access_.Close();
}

HRESULT CCMMBControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (code == ZVMP_EV_SRC_TuneDone) return OnTuneDone(ResultFromParam(p1));
  if (code != ZVMP_EV_SRC_DeviceCreated) return E_NOTIMPL;
  const HRESULT result = Guarded([&] {
    return OnDeviceCreated(FromParam<IUnknown>(p1), p2 != 0 ? *FromParam<ICmmbCAController*>(p2) : nullptr);
  });
  if (!closing_.IsSet()) sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result));
  return result;
}

HRESULT CCMMBControl::OnDeviceCreated(IUnknown* object, ICmmbCAController* ca) {
  if (object == nullptr) return E_INVALIDARG;
  const auto tuner = Query<ICmmbTuner>(object);
  if (!tuner) return E_NOINTERFACE;
  link_.tuner.Set(tuner);
  tuner->SetCallback(OnTunerCallback, this);
  HRESULT result = tuner->Open();
  if (Succeeded(result) && ca != nullptr) result = access_.SetupCaController(*ca);
  if (Succeeded(result)) result = decoders_.CreateEsgControl();
  if (Failed(result)) return result;
  ApplyFolders(true);
  return IsStored() ? OpenStoredSource(*tuner) : S_OK;
}

HRESULT CCMMBControl::OpenStoredSource(ICmmbTuner& tuner) {
  ended_ = false;
  decoders_.WithEsg([](ICmmbEsgCtrl& esg) { return esg.SetFolder(nullptr); });
  if (link_.samples) {
    link_.samples->Enable(1);
    link_.samples->SetMode(kCmmbSampleModeStored);
  }
  AskForPath(tuner);
  if (connect_text_.Get().empty()) return S_OK;
  const HRESULT scanned = [this] {
    const ConnectingOnThisThread connecting;
    return ScanChannel(kStoredSourceMhz, kCmmbBandwidthMhz);
  }();
  if (Failed(scanned)) return scanned;
  if (guide_->GetCount() == 0) return E_FAIL;
  SelectServiceByIndex(0);
  return S_OK;
}

HRESULT CCMMBControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (id != DTVPROP_DeviceCallback) return ControlExtension::SetProperty(id, data, size);
  const auto callback = ReadValue<DeviceNameCallback>(data, size);
  if (!callback) return E_INVALIDARG;
  device_callback_.Set(*callback);
  if (*callback) connect_text_.Set({});
  if (const auto tuner = Tuner()) AskForPath(*tuner);
  return S_OK;
}

HRESULT CCMMBControl::GetCAInterface(ICAStatus** out) {
  const auto status = access_.Status();
  if (!status || out == nullptr) return ControlExtension::GetCAInterface(out);
  access_.UpdateCaInfo(*status);
  return StoreObject(out, status);
}

// The modules' callbacks.

template <typename Body>
HRESULT CCMMBControl::FromTuner(void* context, Body body) {
  if (context == nullptr) return E_INVALIDARG;
  const ScopedValue marked(is_tuner_thread, true);
  const auto self = TryRetain(static_cast<CCMMBControl*>(context));
  return self ? Guarded([&] { return body(*self); }) : S_FALSE;
}

HRESULT CCMMBControl::OnTunerCallback(void* record, uintptr_t request, uint32_t code) {
  if (code == kCmmbTunerScanProgress || code == kCmmbTunerSignal) {
    if (record == nullptr) return E_INVALIDARG;
    if (code == kCmmbTunerSignal) {
      const auto& signal = *static_cast<const CmmbSignalRecord*>(record);
      return FromTuner(signal.context, [&](CCMMBControl& self) { return self.OnSignalStatus(signal); });
    }
    const auto& progress = *static_cast<const CmmbScanRecord*>(record);
    return FromTuner(progress.context, [&](CCMMBControl& self) { return self.OnScanProgress(progress); });
  }
  if (code != kCmmbTunerPathWanted && code != kCmmbTunerEnded) return S_OK;
  auto* const asked = FromParam<CmmbPathRequest>(request);
  if (record == nullptr || asked == nullptr || asked->id != *static_cast<const uint32_t*>(record))
    return E_INVALIDARG;
  return FromTuner(asked->context, [&](CCMMBControl& self) {
    return code == kCmmbTunerEnded ? Assign(self.ended_, true) : self.OnPathWanted(*asked);
  });
}

HRESULT CCMMBControl::OnPathWanted(CmmbPathRequest& request) {
  if (const std::u16string text = connect_text_.Get(); !text.empty()) {
    CopyText(text, request.path);
  } else if (const DeviceNameCallback callback = device_callback_.Get()) {
    callback.function(callback.context, request.path, kMaxPath);
  }
  return S_OK;
}

HRESULT CCMMBControl::OnSignalStatus(const CmmbSignalRecord& record) {
  const TunerReport status = {record.words[0], record.words[2], record.words[6]};
  if (const TunerReport kept = signal_.Get(); kept[0] == status[0] && kept[2] == status[2]) return S_OK;
  signal_.Set(status);
  PollStatus(true);
  return S_OK;
}

HRESULT CCMMBControl::OnEasAlert(IEasAlert* alert, void* context) {
  const auto self = TryRetain(static_cast<CCMMBControl*>(context));
  return self ? self->sinks_.Fire(ZVMP_EV_EAS_AlertReceived, ToParam(alert)) : S_FALSE;
}

// Services.

void CCMMBControl::BuildServices() {
  for (const auto& service : ReadServices(Tuner())) {
    const auto is_same = [&](const auto& listed) { return service->IsDifferent(listed.Get()) == S_OK; };
    if (closing_.IsSet() || std::ranges::any_of(guide_->Snapshot(), is_same)) continue;
    decoders_.LoadPrograms(*service);
    AddService(service->AsService());
  }
}

ComPtr<CCMMBTVService> CCMMBControl::FindService(uint32_t mhz, int32_t id2, int32_t number) {
  const auto fits = [](int32_t wanted, uint32_t value) {
    return wanted == kAny || static_cast<uint32_t>(wanted) == value;
  };
  for (const auto& service : guide_->ServicesOf<CCMMBTVService>()) {
    if (service->FrequencyKhz() == mhz * kKhzPerMhz && fits(id2, service->Id2()) && fits(number, service->Number()))
      return service;
  }
  return nullptr;
}

HRESULT CCMMBControl::PlayService(ITVService* service) {
  if (service == nullptr) return E_INVALIDARG;
  const auto tuner = Tuner();
  const auto selection = tuner.As<ICmmbTuneSource>();
  if (!selection) return E_POINTER;
  StopSampleProcessing();
  const auto ours = Query<CCMMBTVService>(service);
  HRESULT result = ours ? selection->SelectService(ours->Handle()) : E_NOINTERFACE;
  if (Succeeded(result)) {
    tuning_ = true;
    sinks_.Fire(ZVMP_EV_DTV_TuneBegin);
    result = DigitalTVControl::PlayService(service);
  }
  if (Succeeded(result)) {
    tuning_ = true;  // Again, as that may have stopped another service.
    result = context_control_->Tune(Cookie(), tuner.Get());
  }
  if (Failed(result)) tuning_ = false;
  return result;
}

HRESULT CCMMBControl::StopService() {
  tuning_ = false;
  return DigitalTVControl::StopService();
}

HRESULT CCMMBControl::OnTuneDone(HRESULT result) {
  const auto tuner = Tuner();
  if (!tuner) return E_POINTER;
  if (Failed(result)) {
    if (!closing_.Wait(kRetryInterval)) context_control_->Tune(Cookie(), tuner.Get());
    return S_FALSE;
  }
  result = SetDataSource(*tuner, false);
  if (const auto session = access_.Session()) {
    StopSampleProcessing();
    const auto service = link_.current_service();
    if (!service) return E_POINTER;
    const CmmbCaService record = {.service_id = service->ServiceId()};
    session->SetService(&record);
  }
  if (IMediaByteBuffer* buffer = pipe_.Buffer()) buffer->Reset();
  StopSampleProcessing();
  if (IsStored()) SeekPlayPosition({});
  // Before the event, since a sink may begin the next tune.
  tuning_ = false;
  sinks_.Fire(ZVMP_EV_DTV_TuneDone);
  return result;
}

HRESULT CCMMBControl::PlayLocatorText(const char16_t* text) {
  if (!Tuner()) return E_POINTER;
  const LocatorParts parts = ParseLocator(text);
  const TuneLocator place = ParseLocatorPath(parts.path);
  const auto [id1, id2, number] = ReadQuery(parts.query);
  const bool is_file = place.kind == LocatorKind::kName;
  if (!EqualsNoCase(parts.scheme, u"CMMB") || (!is_file && place.kind != LocatorKind::kFrequency))
    return E_INVALIDARG;
  if (is_file) connect_text_.Set(AsPath(place.Text()));
  const uint32_t mhz = is_file ? kStoredSourceMhz : place.FrequencyKhz() / kKhzPerMhz;

  auto service = is_file ? nullptr : FindService(mhz, id2, number);
  const bool needs_scan = !service;
  if (needs_scan) {
    ScanChannel(mhz, is_file ? kCmmbBandwidthMhz : place.BandwidthKhz() / kKhzPerMhz);
    service = FindService(mhz, id2, number);
  }
  if (!service) return E_INVALIDARG;
  HRESULT result = PlayService(service->AsService());
  for (int tries = 1; Failed(result) && tries < kPlayTries && !closing_.Wait(kRetryInterval); ++tries)
    result = PlayService(service->AsService());
  if (const auto table = needs_scan ? ServiceTableOf(Tuner()) : nullptr) table->Load();
  return result;
}

// Folders and saved lists. The list holds only the folders; the services are in the tuner's own file.

void CCMMBControl::ApplyFolders(bool load_services) {
  if (!IsLive()) return;
  std::u16string esg_folder;
  {
    const CAutoLock lock(folders_lock_);
    esg_folder = folders_.esg;
    if (const auto table = ServiceTableOf(Tuner()); table && !folders_.service_table.empty()) {
      table->SetPath(folders_.service_table.c_str(), LengthOf(folders_.service_table));
      if (load_services) table->Load();
    }
  }
  if (!esg_folder.empty()) decoders_.WithEsg([&](ICmmbEsgCtrl& esg) { return esg.SetFolder(esg_folder.c_str()); });
}

HRESULT CCMMBControl::CheckWorkFolder() {
  const HRESULT result = DigitalTVControl::CheckWorkFolder();
  const std::u16string folder = AsPath(WorkFolder());
  if (Failed(result) || folder.empty()) return result;
  {
    const CAutoLock lock(folders_lock_);
    folders_ = {folder, folder};
  }
  ApplyFolders(false);
  return result;
}

HRESULT CCMMBControl::SaveChannelList(const char16_t* folder) {
  const HRESULT result = DigitalTVControl::SaveChannelList(folder);
  const auto table = Succeeded(result) && IsLive() ? ServiceTableOf(Tuner()) : nullptr;
  return table ? table->Save() : result;
}

std::optional<Bytes> CCMMBControl::SerializeServices() {
  const CAutoLock lock(folders_lock_);
  char16_t path[kMaxPath] = {};
  if (const auto table = ServiceTableOf(Tuner()); table && Succeeded(table->GetPath(path, kMaxPath)))
    folders_.service_table = AsPath(FieldText(path));
  return ByteWriter().TextField(folders_.service_table, kMaxPath).TextField(folders_.esg, kMaxPath).Take();
}

HRESULT CCMMBControl::DeserializeServices(ByteSpan payload) {
  if (payload.size() != kPayloadSize) return E_INVALIDARG;
  {
    BitReader in(payload);
    const CAutoLock lock(folders_lock_);
    folders_ = {ReadPathField(in), ReadPathField(in)};
  }
  if (!Tuner()) return E_POINTER;
  ApplyFolders(true);
  BuildServices();
  return S_OK;
}

// Scanning.

HRESULT CCMMBControl::ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  if (step != kCmmbBandwidthMhz && step != kCmmbBandwidthMhz * kKhzPerMhz) return E_INVALIDARG;
  const auto tuner = Tuner();
  if (!tuner) return E_POINTER;
  if (IsStored() && start == 0 && end == 0) start = end = kStoredSourceMhz;
  return Guarded([&] {
    if (const HRESULT begun = BeginScan(cookie, sink); begun != S_OK) return Failed(begun) ? begun : E_ACCESSDENIED;
    const HRESULT result = StartTunerScan(*tuner, ToMhz(start), ToMhz(end), ToMhz(step));
    if (Failed(result)) {
      StopScanThread();
      EndScan();
    }
    return result;
  });
}

HRESULT CCMMBControl::StartTunerScan(ICmmbTuner& tuner, uint32_t start, uint32_t end, uint32_t step) {
  // A sink may have closed the source.
  if (closing_.IsSet()) return E_FAIL;
  StopSampleProcessing();
  HRESULT result = decoders_.WithEsg([](ICmmbEsgCtrl& esg) { return esg.Reset(0); });
  if (Succeeded(result)) result = StartScanThread();
  if (Succeeded(result) && ValueOf(tuner, &ICmmbTuner::GetState) < kCmmbTunerReady) result = E_POINTER;
  if (Succeeded(result)) result = SetDataSource(tuner, true);
  ComPtr<ICmmbScanner> scanner;
  if (Succeeded(result)) result = tuner.GetScanner(scanner.Put());
  if (Failed(result)) return result;
  if (!scanner) return E_POINTER;
  scanner->SetRange(start, end, step);
  return tuner.StartScan();
}

HRESULT CCMMBControl::StopScan() {
  StopScanThread();
  const auto tuner = Tuner();
  const HRESULT result = tuner ? StopTunerScan(tuner) : E_POINTER;
  return Failed(result) ? result : EndScan();
}

// The tuner's StopScan waits for its scan thread, and a sink on that thread may be closing the source and so
// waiting for the calling thread: the context's worker, say. On a thread of the library or the tuner the call is
// therefore made on a thread of its own, and a close cuts the wait for it short; the close stops the tuner in any
// case.
HRESULT CCMMBControl::StopTunerScan(const ComPtr<ICmmbTuner>& tuner) {
  struct Outcome {
    platform::Event done;
    std::atomic<HRESULT> result = S_OK;
  };
  auto alive = TryRetain(this);
  if (!alive || !(is_tuner_thread || platform::IsLibraryThread())) return tuner->StopScan(0);
  const auto outcome = std::make_shared<Outcome>();
  bool started = false;
  {
    const CAutoLock lock(scan_stopper_lock_);
    // Earlier calls, if any are still waiting, go on by themselves.
    scan_stopper_.RequestStop();
    // It holds the control, whose destruction then never has to wait for it.
    started =
        scan_stopper_.Start("zv-cmmb-stopscan", [alive = std::move(alive), tuner, outcome](platform::StopToken&) {
          outcome->result = tuner->StopScan(0);
          outcome->done.Set();
        });
  }
  if (!started) return tuner->StopScan(0);
  platform::WaitForAny({&outcome->done, &closing_});
  return outcome->done.IsSet() ? outcome->result.load() : E_FAIL;
}

HRESULT CCMMBControl::ScanChannel(uint32_t mhz, uint32_t bandwidth_mhz) {
  if (const HRESULT result = ScanRange(mhz, mhz, bandwidth_mhz, 0, nullptr); Failed(result)) return result;
  if (const auto scan = CurrentScan()) platform::WaitForAny({&closing_, &scan->ended}, kChannelScanTime);
  // Whoever closes may be on the tuner's thread and waiting for this one. They end the scan.
  return closing_.IsSet() ? E_FAIL : StopScan();
}

HRESULT CCMMBControl::StartScanThread() {
  StopScanThread();
  if (const HRESULT result = decoders_.CreateDemux(); Failed(result)) return result;
  decoders_.WithEsg([](ICmmbEsgCtrl& esg) { return esg.SetState(CmmbEsgState::kScanning); });
  return pump_.Start("zv-cmmb-pump", [this](platform::StopToken& stop) { ScanThreadProc(stop); }) ? S_OK : E_FAIL;
}

// The pump is joined at `Disconnect` only: it may be inside a sink that is waiting for the caller.
void CCMMBControl::StopScanThread() {
  pump_.RequestStop();
  decoders_.WithEsg([](ICmmbEsgCtrl& esg) { return esg.SetState(CmmbEsgState::kScanEnded); });
}

void CCMMBControl::ScanThreadProc(platform::StopToken& stop) {
  Bytes block(kPumpBlockSize);
  while (stop.SleepFor(kPumpInterval)) {
    const auto alive = TryRetain(this);
    const auto tuner = alive ? Tuner() : nullptr;
    uint32_t size = kPumpBlockSize;
    uint32_t after_break = 0;
    if (tuner && Succeeded(tuner->Read(block.data(), &size, &after_break)) && size > 0)
      decoders_.Write(block.data(), std::min(size, kPumpBlockSize), after_break != 0);
  }
}

HRESULT CCMMBControl::OnScanProgress(const CmmbScanRecord& record) {
  const auto scan = CurrentScan();
  if (!scan || !pump_.IsRunning()) return S_OK;
  const bool is_last = record.percent >= kScanDonePercent || record.aborted != 0;
  if (!is_last && record.percent == 0 && record.step == 0) {
    scan->status.Set({.frequency = record.start_frequency * kKhzPerMhz});
    scan->Report(ZVMP_EV_DTV_ScanProgress, S_OK);
    return S_OK;
  }
  scan->ChangeStatus([&](ScanStatus& status) {
    status.multiplexes_found = record.multiplexes_found;
    status.services_found = record.services_found;
    if (is_last) return;
    status.step_count = record.step_count;
    status.percent = record.percent;
    status.frequency = record.frequency * kKhzPerMhz;
    status.bandwidth = kCmmbBandwidthMhz * kKhzPerMhz;
    status.signal_found = record.signal_found != 0;
  });
  if (is_last) {
    StopScanThread();
    // Before the event, on which the host may select a service.
    SetIdle();
    scan->Report(ZVMP_EV_DTV_ScanComplete, S_OK);
    scan->ended.Set();
    return S_OK;
  }
  if (record.signal_found != 0) BuildServices();
  if (!scan->stop.IsSet()) scan->Report(ZVMP_EV_DTV_ScanStepDone, S_OK);
  return S_OK;
}

// Samples.

HRESULT CCMMBControl::SetDataSource(ICmmbTuner& tuner, bool scanning) {
  const CmmbDataSource source = {.scanning = scanning, .function = OnTunerSample, .context = this};
  return tuner.SetParam(kCmmbTunerDataSource, &source, sizeof source);
}

HRESULT CCMMBControl::OnTunerSample(ICmmbMediaSample* sample, uint32_t, void* context) {
  if (context == nullptr) return S_OK;
  if (sample == nullptr) return E_INVALIDARG;
  return FromTuner(context, [&](CCMMBControl& self) { return self.RouteSample(*sample); });
}

HRESULT CCMMBControl::RouteSample(ICmmbMediaSample& sample) {
  using enum CmmbSampleKind;
  if (tuning_ || seeking_) return S_FALSE;
  if (IsStored() && ended_) {
    closing_.Wait(kPauseAfterEnd);
    return S_FALSE;
  }
  const CmmbSampleKind kind = ValueOf(sample, &ICmmbMediaSample::GetType);
  const bool is_guarded = kind == kScrambledMultiplex || kind == kMedia || kind == kAccessData;
  const std::optional<HRESULT> descrambled = is_guarded ? access_.DescrambleSample(sample) : std::nullopt;
  if (kind == kMedia && !descrambled) return link_.Feed(&sample);
  if (kind == kScrambledMultiplex || kind == kMultiplex) {
    const HRESULT written =
        decoders_.Write(ValueOf(sample, &ICmmbMediaSample::GetData), ValueOf(sample, &ICmmbMediaSample::GetSize),
                        ValueOf(sample, &ICmmbMediaSample::GetFlag) != 0);
    if (written == S_OK || written == S_FALSE) return S_OK;
  }
  return descrambled.value_or(S_FALSE);
}

void CCMMBControl::StopSampleProcessing() {
  if (const auto session = access_.Session()) session->Reset();
  if (link_.samples) link_.samples->Stop();
}

int32_t CCMMBControl::TakeSample(MutableByteSpan destination, bool media_only) {
  // Read first: the last sample is fed before the end is reported.
  const bool ended = IsStored() && ended_;
  const auto sample = link_.samples ? ObjectOf(*link_.samples, &ICmmbMediaSampleControl::GetSample) : nullptr;
  if (!sample) return ended ? kEndOfStream : 0;
  if (media_only && ValueOf(*sample, &ICmmbMediaSample::GetType) != CmmbSampleKind::kMedia) return 0;
  const uint8_t* data = ValueOf(*sample, &ICmmbMediaSample::GetData);
  const uint32_t size = ValueOf(*sample, &ICmmbMediaSample::GetSize);
  if (data == nullptr || size > destination.size()) return 0;
  std::copy_n(data, size, destination.data());
  return static_cast<int32_t>(size);
}

int32_t CCMMBControl::ReadData(uintptr_t first, uint32_t* size, const uint8_t**) {
  auto** const data = FromParam<const uint8_t*>(first);
  if (data == nullptr) return 0;
  StoreOut(size, 0);
  const CAutoLock lock(data_lock_);
  if (time_shift_.IsRunning()) {
    uint32_t room = CCmmbSegmentBuffer::kLargestFrame;
    return DigitalTVControl::ReadData(0, &room, data);
  }
  *data = sample_buffer_.data();
  return TakeSample(sample_buffer_, true);
}

HRESULT CCMMBControl::PrepareTimeShiftParams(TimeShiftParams& params) {
  const auto service = link_.current_service();
  params.frame_id = service ? service->FrameId() : 0;
  return S_OK;
}

// The position in a stored source.

HRESULT CCMMBControl::GetTime(HRESULT (ICmmbTuner::*getter)(int64_t*, uint32_t), uint32_t less_seconds,
                              SYSTEMTIME* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = {};
  const auto tuner = Tuner();
  int64_t seconds = 0;
  const HRESULT result = tuner ? ((*tuner).*getter)(&seconds, 0) : E_POINTER;
  if (Succeeded(result) && seconds > less_seconds)
    *out = SecondsToTime(static_cast<uint64_t>(seconds - less_seconds));
  return result;
}

HRESULT CCMMBControl::GetPlayDuration(SYSTEMTIME* out) {
  const uint32_t offset = link_.samples ? ValueOf(*link_.samples, &ICmmbMediaSampleControl::GetOffset) : 0;
  return GetTime(&ICmmbTuner::GetDuration, offset / kMillisecondsPerSecond, out);
}

HRESULT CCMMBControl::SeekPlayPosition(SYSTEMTIME position) {
  const auto tuner = Tuner();
  if (!tuner) return E_POINTER;
  position.milliseconds = 0;
  // Or the first samples from the new position would be dropped with the old ones.
  seeking_ = IsStored();
  const bool had_ended = ended_.exchange(false);
  const HRESULT result =
      tuner->Seek(static_cast<int64_t>(TimeToMilliseconds(position) / kMillisecondsPerSecond), 0);
  if (Succeeded(result)) {
    StopSampleProcessing();
  } else if (had_ended) {
    ended_ = true;
  }
  seeking_ = false;
  return result;
}

}  // namespace zvmp
