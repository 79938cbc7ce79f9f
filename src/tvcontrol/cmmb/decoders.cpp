/*
 * Carries data and requests between the demultiplexer, the guide decoder, the tuner and the event
 * sinks. Write feeds the stream to the demultiplexer, which calls back with decoded records; these
 * go on to the tuner, the guide decoder or the emergency alerts. The guide decoder in turn calls
 * back with timers, tuner requests and news of updated programmes. Calls from either side pass
 * through one re-entrant lock, and events for the sinks are queued under it and fired after it is
 * released.
 */
#include "tvcontrol/cmmb/decoders.h"

#include "tvcontrol/cmmb/emergency.h"
#include "tvcontrol/cmmb/service_table.h"

namespace zvmp {
namespace {

constexpr uint32_t kHighestDemuxCode = 255;
// These mean something to the modules only.
constexpr uint32_t kDemuxParam = 0;
constexpr uint32_t kDemuxParamValue = 1;
constexpr uint32_t kEsgTimerId = 10000;
constexpr uint32_t kEsgTimerSize = 12;

}  // namespace

// Runs the work under the lock and counts nesting, because a module may call back on the same
// thread while it is being called. Write, for example, enters at depth 1 and its OnDemuxData
// callback at depth 2; an event queued there stays queued when the depth falls to 1 and is taken
// at 0.
template <typename Work>
HRESULT CmmbDecoders::Locked(Work work) {
  std::vector<std::function<void()>> events;
  std::unique_lock lock(lock_);
  ++depth_;
  const HRESULT result = Guarded(work);
  if (--depth_ == 0) events.swap(events_);
  // Unlock before firing, so that a sink which waits for another thread using the decoders cannot
  // deadlock on this lock.
  lock.unlock();
  for (const auto& fire : events) fire();
  return result;
}

// Turns a member handler into the plain function that the modules expect. The context is the this
// pointer given at registration, and a null one is answered with S_FALSE before anything is
// touched.
template <auto kHandler, typename... Arguments>
HRESULT CmmbDecoders::Entry(void* context, Arguments... arguments) {
  if (context == nullptr) return S_FALSE;
  auto& self = *static_cast<CmmbDecoders*>(context);
  return self.link_.Enter([&] { return self.Locked([&] { return (self.*kHandler)(arguments...); }); });
}

HRESULT CmmbDecoders::CreateDemux() {
  // Static, so the tables outlive this call and the demultiplexer may keep their addresses.
  static constexpr CmmbDemuxCallbacks kCallbacks = {
      Entry<&CmmbDecoders::OnDemuxData>,
      Entry<&CmmbDecoders::OnDemuxRequest>,
      {Entry<&CmmbDecoders::OnDemuxOther>, Entry<&CmmbDecoders::OnDemuxOther>}};
  static constexpr CmmbDemuxEsgCallback kEsgCallback = {Entry<&CmmbDecoders::OnEsgRequest>};
  return Locked([this] {
    if (demux_) return S_OK;
    const auto demux = CreateFromModule<ICmmbDemux>(demux_module_, "CoCreateDemuxCMMB");
    HRESULT result = demux ? demux->SetParam(kDemuxParam, &kDemuxParamValue, sizeof kDemuxParamValue) : E_POINTER;
    if (Succeeded(result)) result = demux->SetCallbacks(&kCallbacks, this);
    if (Succeeded(result)) result = demux->SetEsgCallback(&kEsgCallback, this);
    // Stored only after every step has succeeded. A half-configured object is dropped, and the
    // next call starts afresh.
    if (Succeeded(result)) demux_ = demux;
    return result;
  });
}

HRESULT CmmbDecoders::CreateEsgControl() {
  return Locked([this] {
    if (esg_) return S_OK;
    if (!esg_module_) return S_FALSE;
    esg_ = CreateFromModule<ICmmbEsgCtrl>(esg_module_, "CoCreateCmmbEsgCtrl");
    return esg_ ? esg_->SetCallback(Entry<&CmmbDecoders::OnEsgEvent>, this) : E_OUTOFMEMORY;
  });
}

HRESULT CmmbDecoders::Write(const uint8_t* data, uint32_t size, bool after_break) {
  // The demultiplexer is created on the first write. Any failure to create it is reported as
  // E_POINTER, whatever the cause was.
  return Locked([&] { return Succeeded(CreateDemux()) ? demux_->Write(data, size, after_break) : E_POINTER; });
}

HRESULT CmmbDecoders::WithEsg(const std::function<HRESULT(ICmmbEsgCtrl&)>& use, HRESULT otherwise) {
  // The lock is held while use runs, so keep it short and do not keep the reference after it
  // returns.
  return Locked([&] { return esg_ ? use(*esg_) : otherwise; });
}

HRESULT CmmbDecoders::LoadPrograms(CCMMBTVService& service) {
  return WithEsg([&](ICmmbEsgCtrl& esg) { return service.BuildPrograms(&esg); }, E_POINTER);
}

HRESULT CmmbDecoders::CommandTuner(uint32_t code, const void* data, size_t size) {
  const auto tuner = link_.tuner.Get();
  return tuner ? tuner->Command(code, data, static_cast<uint32_t>(size)) : E_POINTER;
}

HRESULT CmmbDecoders::OnDemuxData(uint32_t code, void* data, uint32_t size) {
  if (data == nullptr || code > kHighestDemuxCode) return E_INVALIDARG;
  // Emergency data ends here and is not passed to the tuner, unlike the other codes.
  if (code == kCmmbDemuxEmergency) return OnEmergencyBroadcast(alerts_, source_type_, data, size);
  // Guide data goes to both the guide decoder and the tuner; the result returned is the tuner's.
  if (code == kCmmbDemuxGuide && esg_) esg_->FeedData(data);
  const HRESULT result = CommandTuner(code, data, size);
  if (code != kCmmbDemuxMultiplex || !link_.tuner.Get()) return result;
  // The size is checked before the cast, so a short record is refused and not read past its end.
  return size >= sizeof(CmmbMultiplexRecord) ? OnMultiplex(*static_cast<const CmmbMultiplexRecord*>(data), result)
                                             : E_INVALIDARG;
}

HRESULT CmmbDecoders::OnMultiplex(const CmmbMultiplexRecord& multiplex, HRESULT otherwise) {
  // A zero year, month or day means that there is no usable time, so neither the sinks nor the
  // alerts are told.
  if (const SYSTEMTIME time = multiplex.time.ToSystemTime(); time.year != 0 && time.month != 0 && time.day != 0) {
    // The time is captured by value because the record may be gone when the event fires. Sinks get
    // the address of that copy and must not keep it.
    events_.emplace_back([this, time] { link_.sinks.Fire(ZVMP_EV_DTV_BroadcastTimeUpdate, 0, ToParam(&time)); });
    alerts_.SetBroadcastTime(&time);
  }
  if (!esg_) return otherwise;
  return esg_->SetCurrentMultiplex(multiplex.frequency / kCmmbFrequencyUnitsPerMhz, multiplex.network_id,
                                   multiplex.multiplex_id);
}

HRESULT CmmbDecoders::OnDemuxRequest(uint32_t code, void* data, uint32_t size) {
  if (data == nullptr) return E_INVALIDARG;
  return code == kCmmbDemuxTunerRequest ? CommandTuner(kCmmbTunerRequest, data, size) : S_OK;
}

HRESULT CmmbDecoders::OnEsgRequest(uintptr_t first, uintptr_t second) {
  return esg_ ? esg_->Request(first, second) : E_POINTER;
}

HRESULT CmmbDecoders::OnEsgEvent(uint32_t code, void* data, const uint32_t* size) {
  // Other codes are accepted before the null checks, so they may come without data.
  if (code != kCmmbEsgTimer && code != kCmmbEsgRequests && code != kCmmbEsgUpdated) return S_OK;
  if (data == nullptr || size == nullptr) return E_INVALIDARG;
  if (code == kCmmbEsgUpdated)
    return *size == 1 ? UpdateServicePrograms(*static_cast<const CmmbMultiplexKey*>(data)) : S_FALSE;
  if (code == kCmmbEsgTimer) {
    if (*size != kEsgTimerSize) return E_INVALIDARG;
    const auto tuner = link_.tuner.Get();
    return tuner ? tuner->SetTimer(kEsgTimerId, data) : S_OK;
  }
  // The tuner takes the requests without their reserved words.
  std::vector<uint32_t> words;
  for (const CmmbEsgRequest& request : std::span(static_cast<const CmmbEsgRequest*>(data), *size)) {
    words.insert(words.end(), std::begin(request.ids), std::end(request.ids));
    words.insert(words.end(), std::begin(request.body), std::end(request.body));
  }
  // The tuner wants bytes: 10 collected words are sent as a size of 40.
  return CommandTuner(kCmmbTunerRequest, words.data(), words.size() * sizeof(uint32_t));
}

HRESULT CmmbDecoders::UpdateServicePrograms(const CmmbMultiplexKey& multiplex) {
  for (const auto& service : link_.guide.ServicesOf<CCMMBTVService>()) {
    // The guide gives MHz and services keep kHz, so 650 is compared as 650000. Both network and
    // multiplex id must match too, through the combined id.
    const bool concerned = service->FrequencyKhz() == multiplex.frequency_mhz * kKhzPerMhz &&
                           service->Id2() == CmmbId2Of(multiplex.network_id, multiplex.multiplex_id);
    if (!concerned || Failed(LoadPrograms(*service))) continue;
    // The captured service is kept until the event fires, and its programme count is read then,
    // not when the event is queued.
    events_.emplace_back([this, service] {
      link_.sinks.Fire(ZVMP_EV_PGD_ProgramUpdate, static_cast<uintptr_t>(service->GetProgramCount()),
                       ToParam(service->AsService()));
    });
  }
  return S_FALSE;
}

}  // namespace zvmp
