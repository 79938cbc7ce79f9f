/*
 * Drives a transport-stream device for a control: it collects the broadcast tables into the guide,
 * plays services and runs scans. Device callbacks bring stream data for the player and table data
 * for the parser of the current multiplex in `playback_`, whose events go on to `reports_`.
 * Acquisition, tuning and playing share an abort event that `playback_` hands out, so a stop on
 * another thread ends work that is waiting. A scan borrows the same multiplex slot, which is why
 * playback is stopped before one starts. When another control holds the tuner, this one follows it
 * and does not tune.
 */
#include "tvcontrol/ts/ts_broadcast_control.h"

#include "framework/event_sink_list.h"
#include "framework/locator.h"
#include "framework/names.h"
#include "framework/property_table.h"
#include "platform/calendar.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/thread.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp {
namespace {

// The longest wait in `AcquireTables` for the list of programs. Running out of it does not fail
// the acquisition, which goes on to the service tables.
constexpr Milliseconds kProgramTablesWait = 6000ms;
// The pause between a failed tune and the next try in `OnTuneDone`. A stop or the closing of the
// control cuts it short.
constexpr Milliseconds kRetunePause = 500ms;
// Room for the entries read from a scan table. What the device accepts is a separate limit,
// `TuneParameters::kMaxRanges`, checked once the empty entries are gone.
constexpr size_t kMostScanRanges = 128;
constexpr uint32_t kScanModeOn = 1;
constexpr uint32_t kAscending = 1;
// The parameter of a TuneDone event after a failure; a success sends 0.
constexpr uintptr_t kTuneFailed = 1;

si::SiSessionKind SiKindFromSourceType(uint32_t source_type) {
  switch (source_type) {
    case SOURCE_TYPE_ATSC: return si::SiSessionKind::kAtsc;
    case SOURCE_TYPE_DVBT: return si::SiSessionKind::kDvb;
    case SOURCE_TYPE_ISDBT: return si::SiSessionKind::kIsdb;
    case SOURCE_TYPE_ISDBT_1SEG: return si::SiSessionKind::kIsdbOneSegment;
    case SOURCE_TYPE_GENERIC_TS: return si::SiSessionKind::kGeneric;
    default: return si::SiSessionKind::kUnknown;
  }
}

/// Runs a callback of the device's, keeping the control alive through it.
template <typename Work>
int32_t RunCallback(void* context, Work work) {
  // The device holds a plain pointer to the control, so a callback may come while the control is
  // going away. If no reference can be had, the work is skipped and 0 is returned.
  const auto control = TryRetain(static_cast<CTSBroadcastControl*>(context));
  // Marks the thread for `StopScan`: a sink that stops the scan from inside a callback must not
  // wait for the last scan event, which has to come through this same thread.
  const ScanNeedsThisThread mark;
  return control ? Guarded([&] { return work(*control); }) : 0;
}

/// A locator text's query, "transport_stream_id/original_network_id/number". What is missing is 0.
si::EpgServiceIds ParseServiceIds(std::u16string_view query) {
  // Takes one number and the slash after it. Without a slash the rest is dropped, so "12/3/7"
  // gives 12, 3 and 7, while "12x/3/7" gives 12, 0 and 0.
  const auto next = [&query] {
    const int32_t number = TakeDecimal(query).value_or(0);
    if (!TakePrefix(query, u"/")) query = {};
    return static_cast<uint32_t>(number);
  };
  si::EpgServiceIds ids;
  ids.transport_stream_id = next();
  ids.original_network_id = next();
  ids.service = next();
  return ids;
}

}  // namespace

// `reports_` is given references to the sinks and the guide, which must exist by then. The current
// service comes through a callback, so that it is looked up at the time of a report and not fixed
// here.
CTSBroadcastControl::CTSBroadcastControl(const ControlSetup& setup, uint32_t source_type, const TsProfile& profile)
    : DigitalTVControl(setup, source_type),
      profile_(profile),
      reports_(sinks_, *guide_, context_type_, [this] { return CurrentService(); }) {}

// A host may keep the guide, whose monitor must not run this control's parental check afterwards.
CTSBroadcastControl::~CTSBroadcastControl() { guide_->StopMonitor(); }

// The device and its data.

HRESULT CTSBroadcastControl::Connect(const char16_t*) {
  sinks_.Fire(ZVMP_EV_DTV_ConnectBegin);
  // Captures nothing, so that it can be stored as a plain function pointer; the limits reach it
  // through `context`. As that is the address of a member, the guide must have stopped checking
  // before the member is destroyed.
  const auto on_parental_rating = [](GuideProgramInfo program, ProgramFilter, void* context) -> int32_t {
    return IsBlocked(program, static_cast<Shared<ParentalLimits>*>(context)->Get());
  };
  const ProgramCheck check = {on_parental_rating, &parental_limits_};
  guide_->SetProperty(GuideProgramCallback, &check, sizeof check);

  const HRESULT result = Attach();
  // S_OK alone counts as connected at once. Any other result, a success code included, goes out as
  // ConnectResult, and a device that arrives later by DeviceCreated sends a ConnectResult of its
  // own.
  if (result == S_OK) return sinks_.Fire(ZVMP_EV_DTV_Connected, ToParam(u"ts"));
  sinks_.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(result));
  return result;
}

// The result is that of `Detach`, but the remaining steps run even if it failed. Playback stops
// before it loses its device, and the device is unbound last because the callbacks stay in place
// until then.
HRESULT CTSBroadcastControl::Disconnect() {
  sinks_.Fire(ZVMP_EV_DTV_DisconnectBegin);
  const HRESULT result = Detach();
  playback_.Stop();
  playback_.SetDevice(nullptr);
  UnbindDevice();
  sinks_.Fire(ZVMP_EV_DTV_DisconnectEnd);
  return result;
}

HRESULT CTSBroadcastControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  switch (code) {
    case ZVMP_EV_SRC_DeviceCreated:
      // `p1` is the new device, or 0 if there is none, which is reported as E_FAIL. The outcome of
      // the binding travels in the event; the value returned here is that of `Fire`.
      return sinks_.Fire(ZVMP_EV_DTV_ConnectResult,
                         ResultToParam(p1 != 0 ? OnDeviceCreated(FromParam<IUnknown>(p1)) : E_FAIL));
    case ZVMP_EV_SRC_TuneDone: OnTuneDone(ResultFromParam(p1)); return S_OK;
    case ZVMP_EV_DTV_IdList:
      // The acquisition that asked may be over by now.
      return playback_.multiplex.Get() ? playback_.pids.Add(static_cast<uint32_t>(p1), static_cast<PidKind>(p2))
                                       : S_FALSE;
    case ZVMP_EV_DTV_TimeBaseChanged:
      if (const auto multiplex = playback_.multiplex.Get()) RefreshServices(*multiplex);
      return S_OK;
    // The 64-bit time is split over the two event parameters and put together again here.
    case ZVMP_EV_DTV_BroadcastTime: OnBroadcastTime(JoinWords(p1, p2)); return S_OK;
    case ZVMP_EV_DTV_ServiceRemoved: return guide_->RemoveService(FromParam<ITVService>(p1));
    case ZVMP_EV_TUNER_EndOfStream: pipe_.SetEnded(true); return S_OK;
    case ZVMP_EV_ENG_PlayStarting: return PlayWithoutSelection();
    default: return DigitalTVControl::OnTunerEvent(code, p1, p2);
  }
}

HRESULT CTSBroadcastControl::OnDeviceCreated(IUnknown* device) {
  // One device at a time: a second one is refused until the first has been unbound.
  if (TsDevice()) return E_ACCESSDENIED;
  // The interface is asked for before the binding, so that a device of another kind leaves nothing
  // bound.
  const auto ts_device = Query<ITSBroadcastSourceDevice>(device);
  if (!ts_device || !BindDevice(device)) return E_FAIL;
  InstallCallbacks(*ts_device);
  playback_.SetDevice(ts_device.Get());
  if (AccessToDevice() == DeviceState::kShared) {
    // A shared tuner may be on a multiplex already, and no tune of this control's will follow to
    // fetch its tables. The result is not used: the device counts as connected even if no service
    // was found.
    if (const auto locator = TunedLocator()) StartAcquisition(*locator);
  }
  return S_OK;
}

// They stay until `UnbindDevice`.
void CTSBroadcastControl::InstallCallbacks(ITSBroadcastSourceDevice& device) {
  const auto on_stream_data = [](void* context, const uint8_t* data, uint32_t size) {
    return RunCallback(context, [&](CTSBroadcastControl& control) {
      // Outside of playing the data is dropped but reported as taken in full.
      return control.playback_.Flow() == DataFlow::kPlaying ? control.DeliverData({data, size})
                                                            : static_cast<int32_t>(size);
    });
  };
  const auto on_ts_data = [](void* context, const uint8_t* data, uint32_t size) {
    return RunCallback(context, [&](CTSBroadcastControl& control) { return control.OnTSData({data, size}); });
  };
  const auto on_scan_event = [](void* context, DeviceScanEvent event, int32_t value, const void* data) {
    RunCallback(context, [&](CTSBroadcastControl& control) {
      control.OnScanEvent(event, value, static_cast<const TuneLocator*>(data));
      return S_OK;
    });
  };
  const auto on_device_event = [](void* context, DeviceEvent event, int32_t, const void* data) {
    // Handles a shared tuner that was moved by somebody else. The acquisition runs inside the
    // callback and holds it until the tables are in or the waits have ended.
    if (event != DeviceEvent::kRetuned || data == nullptr) return;
    RunCallback(context, [&](CTSBroadcastControl& control) {
      return control.StartAcquisition(*static_cast<const TuneLocator*>(data)) ? S_OK : S_FALSE;
    });
  };
  device.SetValue(DEVPROP_StreamCallback, DeviceDataCallback{on_stream_data, this});
  device.SetValue(DEVPROP_TSDataCallback, DeviceDataCallback{on_ts_data, this});
  device.SetValue(DEVPROP_ScanCallback, DeviceScanCallback{on_scan_event, this});
  device.SetValue(DEVPROP_EventCallback, DeviceEventCallback{on_device_event, this});
  // A name callback set by `SetProperty` before there was a device was kept for this moment.
  if (const DeviceNameCallback callback = device_callback_.Get()) device.SetValue(DTVPROP_DeviceCallback, callback);
}

int32_t CTSBroadcastControl::OnTSData(ByteSpan block) {
  // The local pointer keeps the multiplex alive to the end of the block even if another thread
  // replaces the current one meanwhile. Without a multiplex nothing is taken and 0 is returned.
  const auto multiplex = playback_.multiplex.Get();
  if (!multiplex) return 0;
  multiplex->Session().PushData(block);
  reports_.Flush();
  return static_cast<int32_t>(block.size());
}

void CTSBroadcastControl::OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) {
  // Events of any multiplex but the current one are dropped. Those opened from a saved channel
  // list are not current while they load, so what their parsers report then does not reach the
  // sinks.
  if (playback_.multiplex.Get().get() == &multiplex) reports_.OnSIParserEvent(multiplex, code, data);
}

void CTSBroadcastControl::OnBroadcastTime(FILETIME time) {
  std::optional<SYSTEMTIME> date = platform::FileTimeToSystemTime(time);
  // A time of 0 or one with no calendar form changes neither the guide nor the clock.
  if (time == 0 || !date) return;
  guide_->SetCurrentTime(*date);
  // The guide has had the full date by now; sinks get it with the weekday cleared. The event
  // carries the address of this local variable, so a sink must copy the date before it returns.
  date->day_of_week = 0;
  if (clock_.CheckBroadcastTime(time)) sinks_.Fire(ZVMP_EV_DTV_BroadcastTimeUpdate, 0, ToParam(&*date));
}

// Empty in three cases: no device, a status call that failed, or a tuner that is not tuned.
std::optional<TuneLocator> CTSBroadcastControl::TunedLocator() const {
  const auto device = Device();
  uint32_t tuned = 0;
  TuneLocator locator;
  if (!device || Failed(device->GetTuneStatus(&tuned, &locator)) || tuned == 0) return std::nullopt;
  return locator;
}

bool CTSBroadcastControl::IsTunedTo(const TuneLocator& locator) const {
  const auto tuned = TunedLocator();
  return tuned && LocatorPathEquals(*tuned, locator);
}

// Properties and settings.

std::atomic<bool>* CTSBroadcastControl::FlagProperty(const GUID& id) {
  // `GetProperty` and `SetProperty` both look here, so a flag added here becomes readable and
  // writable together. Null tells them that the property is not a flag.
  return id == DTVPROP_StrictTableWait ? &strict_table_wait_ : id == DTVPROP_StoredFlag ? &stored_flag_ : nullptr;
}

HRESULT CTSBroadcastControl::GetProperty(const GUID& id, void* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return E_INVALIDARG;
  auto* word = static_cast<uint32_t*>(buffer);
  // Gives 0 for a shared device and 1 for any other state. Without a device the question goes on
  // to the base class.
  if (id == DTVPROP_DeviceReady && Device())
    return WriteValue(static_cast<uint32_t>(AccessToDevice() != DeviceState::kShared), buffer, *size);
  const std::atomic<bool>* flag = FlagProperty(id);
  // Leaves before the size check, because the rule of exactly one 32-bit word holds for the flags
  // and the language but not for what the base class answers.
  if (flag == nullptr && id != DTVPROP_SiLanguage) return DigitalTVControl::GetProperty(id, buffer, size);

  if (*size != sizeof *word) return E_INVALIDARG;
  if (flag != nullptr) return StoreOut(word, *flag);
  const auto multiplex = playback_.multiplex.Get();
  return multiplex ? StoreOut(word, PackLanguageCode(multiplex->Session().Language())) : E_FAIL;
}

HRESULT CTSBroadcastControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (std::atomic<bool>* flag = FlagProperty(id)) {
    const auto value = ReadValue<uint32_t>(data, size);
    // 1 sets the flag and any other number clears it, so 2 clears it too. Data that cannot be read
    // as one word leaves it as it was.
    if (value) *flag = *value == 1;
    return value ? S_OK : E_INVALIDARG;
  }
  if (id != DTVPROP_DeviceCallback) return DigitalTVControl::SetProperty(id, data, size);
  const auto callback = ReadValue<DeviceNameCallback>(data, size);
  if (!callback) return E_INVALIDARG;
  // Kept even when there is no device yet, since `InstallCallbacks` hands it to the next one.
  device_callback_.Set(*callback);
  if (const auto device = Device()) device->SetValue(id, *callback);
  return S_OK;
}

void CTSBroadcastControl::CreateSettings() {
  settings_.AddRange(kSettingAgeLimit, 0, ParentalLimits::kHighestAge, 0, [this] { return ApplyParentalLimits(); });
  DigitalTVControl::CreateSettings();
}

HRESULT CTSBroadcastControl::ApplyParentalLimits() {
  const auto value = [this](uint32_t id) { return static_cast<uint32_t>(settings_.Number(id).value_or(0)); };
  // Both limits are replaced in one call, so the guide's check does not meet a new age limit with
  // an old content mask. A setting that has no number counts as 0.
  parental_limits_.Set({value(kSettingAgeLimit), value(kSettingContentMask)});
  // Any new filter has the guide check the present program again.
  const ProgramFilter filter;
  return guide_->SetProperty(GuideProgramFilter, &filter, sizeof filter);
}

HRESULT CTSBroadcastControl::ApplyTimeOffsetSetting() {
  const std::optional<int32_t> use_offset = settings_.Number(kSettingLocalTimeOffset);
  if (!use_offset) return E_FAIL;
  // Reaches the multiplexes already held; later ones take the setting in `OpenSiSession`. The
  // event after the loop comes last, so that whoever reads times again on it finds the sessions
  // switched.
  for (const auto& multiplex : multiplexes_.All()) multiplex->Session().SetUseTot(*use_offset != 0);
  return sinks_.FireEnvelope(ZVMP_EV_DTV_TimeBaseChanged, {1});
}

// Multiplexes and their services.

MultiplexPtr CTSBroadcastControl::OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder) {
  // The new multiplex belongs to the caller alone. It is not put into `multiplexes_` here, so one
  // whose tables turn out useless can simply be dropped.
  auto multiplex = Multiplex::Open(SiKindFromSourceType(source_type_), locator,
                                   std::bind_front(&CTSBroadcastControl::OnSIParserEvent, this));
  if (!multiplex) return nullptr;
  // A folder from the caller wins, as for a saved multiplex that must find its old cache.
  // Otherwise a new folder is made if the profile uses a cache; with neither, the session runs
  // without one.
  const std::u16string folder =
      cache_folder.empty() && profile_.uses_cache ? MakeEpgFolder() : std::u16string(cache_folder);
  if (!folder.empty()) multiplex->Session().SetCacheFolder(folder);
  if (const auto use_offset = settings_.Number(kSettingLocalTimeOffset))
    multiplex->Session().SetUseTot(*use_offset != 0);
  return multiplex;
}

// Works in two phases, first the list of programs and then the tables that describe the services,
// and blocks the calling thread through both. The multiplex must already be the current one of
// `playback_`, or the device's table data will not reach its parser.
bool CTSBroadcastControl::AcquireTables(Multiplex& multiplex, platform::Event& abort) {
  static constexpr uint32_t kPatOnly[] = {kPatPid};
  const auto device = TsDevice();
  // Open for both phases and closed on return by its destructor. The PAT and program filters in
  // the inner block are given back before the second phase begins.
  const ScopedPids tables(device.Get(), profile_.table_pids);
  {
    const ScopedPids pat(device.Get(), kPatOnly);
    const ScopedPids programs(device.Get(), profile_.program_pids);
    // A timeout, an abort and a closing control are treated alike here: the session is told and
    // the second phase still runs. That phase gets the same `abort`, and its result alone decides
    // whether the acquisition was useful.
    if (!WaitFor(multiplex.programs_known, abort, kProgramTablesWait)) multiplex.Session().SetState400();
  }
  playback_.pids.Remove(PidKind::kPmt);
  const bool useful = WaitServiceTables(multiplex, abort);
  // PMT filters are removed a second time because IdList events can add more for as long as the
  // multiplex is current.
  for (const PidKind kind : {PidKind::kPmt, PidKind::kNetwork, PidKind::kPsip}) playback_.pids.Remove(kind);
  return useful;
}

bool CTSBroadcastControl::WaitFor(platform::Event& event, platform::Event& abort, Milliseconds timeout) {
  // `WaitForAny` gives the place of the event that ended the wait, or nothing after the timeout.
  // Place 0 is the awaited event, so it must stay first in the list; an abort (1) or closing (2)
  // counts as not having come.
  return platform::WaitForAny({&event, &abort, &closing_}, timeout) == 0u;
}

// Fills the service objects under the session's lock and hands them to the guide after it is
// released, so that the guide is not entered with the parser held up. Returns how many the guide
// took: of 5 services, with 1 that cannot be filled and 1 that the guide does not add, the result
// is 3.
int32_t CTSBroadcastControl::BuildServices(const Multiplex& multiplex) {
  const std::u16string base_text = BaseLocatorText(multiplex.Session().Locator().value_or(TuneLocator{}));
  std::vector<ComPtr<CTVService>> services;
  {
    SessionStore store(multiplex.Session());
    const CAutoLock lock(multiplex.Session().Lock());
    for (int32_t index = 0; index < static_cast<int32_t>(multiplex.Session().ServiceCount()); ++index) {
      auto service = NewServiceObject();
      if (Succeeded(service->FillFromStore(base_text.c_str(), &store, index)))
        services.push_back(std::move(service));
    }
  }
  int32_t added = 0;
  for (const auto& service : services) added += AddService(service->AsService()) > 0 ? 1 : 0;
  if (added > 0 && profile_.sorts_by_channel) guide_->SortServices(kSortByChannelNumber, kAscending);
  return added;
}

MultiplexPtr CTSBroadcastControl::MultiplexOf(CTVService& service) const {
  // Null if the multiplex is no longer held; `StartServicePlayback` then acquires it anew.
  return multiplexes_.Find(ValueOf(service, &CTVService::GetLocatorContext));
}

// Brings the guide's services up to date with the parser. The guide's list is read before the
// session is locked, and the changes are collected under the lock but applied after it, so the two
// are not held together.
void CTSBroadcastControl::RefreshServices(const Multiplex& multiplex) {
  const auto services = guide_->ServicesOf<CTSTVService>();
  std::vector<std::pair<ComPtr<CTSTVService>, uint32_t>> changes;
  bool complete = false;
  {
    si::CSiTableSession& session = multiplex.Session();
    const CAutoLock lock(session.Lock());
    // No new list means nothing to apply, and a program set change in progress stays open for a
    // later call.
    if (!session.RefreshServiceList()) return;
    // The state of the programs just taken: the parser may complete them before the services have been updated,
    // and the report would then come with a guide that lacks what completed them.
    complete = session.StateCode() == si::SiClientCode::kEventsComplete;
    const si::EpgTsInfo* stream = session.GetTransportStream();
    for (size_t index = 0; stream != nullptr && index < session.ServiceCount(); ++index) {
      const si::EpgServiceIds ids = {stream->original_network_id, stream->transport_stream_id,
                                     session.GetService(index)->key};
      // A service must match in its ids and in its multiplex. Services of the guide that the
      // session does not list are left alone, as are those whose `Refresh` fails.
      const auto service = FindTsService(services, ids, multiplex.Id());
      uint32_t flags = 0;
      if (service && Succeeded(service->Refresh(session, static_cast<int32_t>(index), flags))) {
        changes.emplace_back(service, flags);
      }
    }
  }
  for (const auto& [service, flags] : changes) UpdateService(flags, *service->AsService());
  // Sent after the updates, so that a sink told that the programs are complete finds them in the
  // guide.
  if (complete) sinks_.Fire(ZVMP_EV_PGD_ProgramsComplete, multiplex.Session().ServiceCount());

  // An empty result means that there was no change to end, and no event is sent. True means that
  // the current service went with the change, so playback is restarted before the sinks hear of
  // the new set.
  if (const std::optional<bool> lost_current_service = reports_.EndProgramSetChange()) {
    if (*lost_current_service) RestartPlayback(nullptr);
    sinks_.FireEnvelope(ZVMP_EV_DTV_ProgramSetUpdated);
  }
}

void CTSBroadcastControl::UpdateService(uint32_t flags, ITVService& service) {
  DigitalTVControl::UpdateService(flags, service);
  // Taken before the current service is read. If another selection comes in between, `Continue` is
  // called with the older playback, and the newer one does not get this service's PIDs.
  const auto playback = playback_.Current();
  const auto current = CurrentService().As<CTVService>();
  // Filters need changing just when the components changed and the service is the one being
  // played; the two are compared by service number.
  if ((flags & kRefreshedComponents) == 0 || !current ||
      current->Number() != ValueOf(service, &ITVService::GetNumber))
    return;
  playback_.Continue(playback, [&] { return OpenComponentPids(*current); });
  sinks_.Fire(ZVMP_EV_CMD_EngineStreamsChanged);
}

// Replaces the whole guide with the services of one multiplex. UpdateBegin is followed by
// UpdateEnd even if nothing was acquired, and the result is true when at least one service was
// added.
bool CTSBroadcastControl::StartAcquisition(const TuneLocator& locator) {
  sinks_.Fire(ZVMP_EV_PGD_UpdateBegin);
  // `Begin` below insists on the idle state, so a service being played has to be stopped first.
  if (state_.Is(DTVState::kPlaying)) StopService();
  int32_t built = 0;
  // Refused during a scan or while closing, and the guide then keeps its services. Once begun, the
  // old ones are gone, even if the new tables do not arrive.
  if (const auto acquisition =
          playback_.Begin([this] { return state_.Is(DTVState::kIdle) && !closing_.IsSet(); })) {
    multiplexes_.TakeAll();
    guide_->RemoveAllServices();
    const auto multiplex = OpenSiSession(locator, {});
    // The steps depend on each other from left to right: the data flow needs the session, and the
    // tables need the data. The abort is looked at once more at the end, because a stop may have
    // come after the tables were found useful.
    const bool acquired = multiplex &&
                          Succeeded(playback_.StartDataFlow(acquisition, multiplex, DataFlow::kTablesOnly)) &&
                          AcquireTables(*multiplex, *acquisition) && !acquisition->IsSet();
    // Switched off whatever the outcome, before the services are built, so that no more table data
    // goes to this multiplex through `playback_`.
    playback_.StartDataFlow(acquisition, nullptr, DataFlow::kOff);
    if (acquired) {
      multiplexes_.Add(multiplex);
      built = BuildServices(*multiplex);
    }
  }
  sinks_.Fire(ZVMP_EV_PGD_UpdateEnd);
  return built > 0;
}

// Saved channel lists.

HRESULT CTSBroadcastControl::SaveChannelList(const char16_t* folder) {
  if (state_.IsSearching() && IsLive()) return E_ACCESSDENIED;
  if (AccessToDevice() != DeviceState::kControl) return E_FAIL;
  for (const auto& multiplex : multiplexes_.All()) {
    si::CSiTableSession& session = multiplex->Session();
    // The caches go first because the list stores no more than their folders, and a list without
    // its caches could not be read back. One cache that cannot be saved ends the call before the
    // list is written.
    if (!session.CacheFolder().empty() && session.SaveCache() != ZVMP_OK) return E_FAIL;
  }
  return DigitalTVControl::SaveChannelList(folder);
}

HRESULT CTSBroadcastControl::LoadChannelList(const char16_t* folder) {
  if (!Device()) return E_ACCESSDENIED;
  return AccessToDevice() == DeviceState::kControl ? DigitalTVControl::LoadChannelList(folder) : E_FAIL;
}

// Writes one record for a multiplex, not its services, which `DeserializeServices` builds again
// from the section cache. A single record that could not be restored gives up the whole list, so
// that a saved list is not silently short of services.
std::optional<Bytes> CTSBroadcastControl::SerializeServices() {
  const auto services = guide_->ServicesOf<CTVService>();
  ByteWriter out;
  for (const auto& multiplex : multiplexes_.All()) {
    const si::CSiTableSession& session = multiplex->Session();
    TSSessionRecord record = {session.MultiplexKey().value_or(u""), session.CacheFolder()};
    const auto first =
        std::ranges::find(services, multiplex, [this](const auto& service) { return MultiplexOf(*service); });
    // A multiplex that is no service's first gives the guide nothing when it is read back.
    if (first == services.end()) continue;
    record.locator = (*first)->FirstLocator().value_or(TuneLocator{});
    // `TSSessionRecord::Read` is told the same profile flag, so writer and reader must agree on
    // whether a language is there.
    if (profile_.saves_language) record.language = session.Language();
    // Without a work folder, a multiplex has no section cache to rebuild its services from.
    if (!record.CanRestore()) {
      DebugLog(u"The channel list is not saved: the services of multiplex %ls could not be read back",
               record.key.c_str());
      return std::nullopt;
    }
    record.Write(out);
  }
  return out.Take();
}

// Succeeds if at least one record could be opened; one that cannot be is passed over. An empty
// payload gives E_FAIL, with the old multiplexes already dropped.
HRESULT CTSBroadcastControl::DeserializeServices(ByteSpan payload) {
  multiplexes_.TakeAll();
  HRESULT result = E_FAIL;
  for (BitReader in(payload); !in.AtEnd();) {
    const auto record = TSSessionRecord::Read(in, profile_.saves_language);
    if (const auto multiplex = in.Ok() ? OpenSessionFromRecord(record) : nullptr) {
      multiplexes_.Add(multiplex);
      BuildServices(*multiplex);
      result = S_OK;
    }
  }
  return result;
}

MultiplexPtr CTSBroadcastControl::OpenSessionFromRecord(const TSSessionRecord& record) {
  if (!record.CanRestore()) return nullptr;
  const auto multiplex = OpenSiSession(record.locator, record.cache_folder);
  if (!multiplex) return nullptr;
  si::CSiTableSession& session = multiplex->Session();
  if (record.language) session.SetLanguage(*record.language);
  // Both steps must succeed, in this order: the replay is not stopped if the key selects no
  // multiplex, and the session is then let go.
  return session.SelectMultiplex(record.key) && session.StopCacheReplay() ? multiplex : nullptr;
}

// Playing.

HRESULT CTSBroadcastControl::EnumServices(IEnumTVServices** out) {
  // While a program set is changing, listing and selecting services are refused, as the services
  // may be about to go. The ban ends with `EndProgramSetChange`, called on a refresh, a stop or
  // the start of a scan.
  return reports_.IsProgramSetChanging() ? E_ACCESSDENIED : DigitalTVControl::EnumServices(out);
}

HRESULT CTSBroadcastControl::SelectLocatorText(const char16_t* text) {
  return reports_.IsProgramSetChanging() ? E_ACCESSDENIED : DigitalTVControl::SelectLocatorText(text);
}

HRESULT CTSBroadcastControl::SelectService(ITVService* service) {
  return reports_.IsProgramSetChanging() ? E_ACCESSDENIED : DigitalTVControl::SelectService(service);
}

HRESULT CTSBroadcastControl::SelectServiceByIndex(int32_t index) {
  return reports_.IsProgramSetChanging() ? E_ACCESSDENIED : DigitalTVControl::SelectServiceByIndex(index);
}

// Makes a service current and starts it. With control of the tuner it returns once the tune has
// been requested, and playback begins in `OnTuneDone`; on a shared tuner it begins here, provided
// that the tuner is already in the right place.
HRESULT CTSBroadcastControl::PlayService(ITVService* service) {
  if (pipe_.Buffer() == nullptr) return E_POINTER;
  // Keeps the service alive through the events and the change of current service below, during
  // which others may let go of it.
  const ComPtr<ITVService> held = service;
  sinks_.Fire(ZVMP_EV_DTV_TuneBegin);
  if (const HRESULT result = StartStatusThread(service); Failed(result)) return result;
  // Must come before `Begin`, whose condition compares the current service with this one to find
  // out whether a later selection has won.
  guide_->SetCurrentService(service);
  clock_.Resynchronise();

  // Of two selections at once the later wins, and the other has nothing left to do.
  const auto playback =
      playback_.Begin([&] { return state_.Is(DTVState::kPlaying) && CurrentService() == service; });
  if (!playback) return S_FALSE;
  TuneLocator locator;
  if (Failed(service->GetLocator(&locator))) return E_FAIL;
  if (AccessToDevice() == DeviceState::kControl)
    return playback_.RequestTune(playback, *context_control_, Cookie(), locator);

  if (!IsTunedTo(locator)) return E_FAIL;
  const HRESULT result = StartServicePlayback(playback);
  // No tune was requested on a shared device, so no tuner event will report its end, and the event
  // is sent from here.
  sinks_.Fire(ZVMP_EV_DTV_TuneDone, Failed(result) ? kTuneFailed : 0);
  return Failed(result) ? result : S_OK;
}

// Tunes to the path of the text, rebuilds the guide from what is found there and plays the service
// that the query names. A query such as "1/2/3" asks for transport stream 1, original network 2
// and service 3.
HRESULT CTSBroadcastControl::PlayLocatorText(const char16_t* text) {
  const auto device = Device();
  if (pipe_.Buffer() == nullptr || !device) return E_POINTER;
  const LocatorParts parts = ParseLocator(text);
  const TuneLocator locator = ParseLocatorPath(parts.path);
  if (AccessToDevice() == DeviceState::kControl) {
    if (const HRESULT result = device->Tune(&locator); Failed(result)) return result;
  } else if (!IsTunedTo(locator)) {
    return E_FAIL;
  }
  if (!StartAcquisition(locator)) return E_FAIL;
  // 0 stands in place of a multiplex id: after the acquisition the guide was filled from this one
  // multiplex, so the ids are enough.
  const auto service = FindTsService(guide_->ServicesOf<CTSTVService>(), ParseServiceIds(parts.query), 0);
  return service ? PlayService(service->AsService()) : E_FAIL;
}

// The state is left first, so that a selection on another thread cannot begin a playback behind this stop.
HRESULT CTSBroadcastControl::StopService() {
  StopStatusThread();
  // Without this, a tune still under way could start a playback that has just been given up.
  if (context_control_) playback_.CancelTune(*context_control_);
  const bool stopped_one = playback_.Stop();
  reports_.EndProgramSetChange();
  return stopped_one ? S_OK : S_FALSE;
}

// A channel list sets the current service without tuning to it, and the player asks for a tune only when it moves
// back a stream that it has played already. Without this the engine would start on a stream that never comes.
HRESULT CTSBroadcastControl::PlayWithoutSelection() {
  if (SourceDeliveryOf(context_type_) != SOURCE_DELIVERY_LIVE || !state_.Is(DTVState::kIdle)) return S_FALSE;
  const ComPtr<ITVService> listed = CurrentService();
  // Without a current service the first in the guide is played; an empty guide gives S_FALSE.
  const ComPtr<ITVService> service = listed ? listed : guide_->ServiceAt(0);
  return service ? SelectService(service.Get()) : S_FALSE;
}

void CTSBroadcastControl::OnTuneDone(HRESULT result) {
  // Taken first: a playback that begins after this has a tune of its own under way.
  const auto playback = playback_.Current();
  // The end of a tune that this playback is not waiting for changes nothing and sends no event.
  if (!playback_.TuneEnded(playback)) return;
  if (Succeeded(result) && Succeeded(StartServicePlayback(playback))) {
    sinks_.Fire(ZVMP_EV_CMD_ResetEnginePosition);
    sinks_.Fire(ZVMP_EV_DTV_TuneDone);
    return;
  }
  sinks_.Fire(ZVMP_EV_DTV_TuneDone, kTuneFailed);

  // A tune that worked but whose service did not start is not tried again; just a failed tune is.
  // Generic streams are left out as well.
  if (Succeeded(result) || !playback || source_type_ == SOURCE_TYPE_GENERIC_TS) return;
  const auto service = CurrentService();
  TuneLocator locator;
  // An empty result of the wait means that the pause passed without a stop or a closing. The same
  // locator is then requested again, and if that fails too the next TuneDone leads back here, so
  // the tries go on until one succeeds or playback is stopped.
  if (service && Succeeded(service->GetLocator(&locator)) &&
      !platform::WaitForAny({playback.get(), &closing_}, kRetunePause)) {
    playback_.RequestTune(playback, *context_control_, Cookie(), locator);
  }
}

// Needs the tuner to be on the service's multiplex already. The tables come first, from a
// multiplex in hand or a new acquisition, then the filters, then the data.
HRESULT CTSBroadcastControl::StartServicePlayback(const TsPlayback::Abort& playback) {
  const auto service = CurrentService().As<CTSTVService>();
  if (!service || !playback || playback->IsSet()) return E_FAIL;
  sinks_.Fire(ZVMP_EV_CMD_FlushMediaBuffers);
  auto multiplex = MultiplexOf(*service);
  if (!multiplex) multiplex = AcquireForPlayback(*service, playback);
  if (!multiplex) return E_FAIL;

  // The filters come first, so that a stored stream loses none of its first packets.
  HRESULT result = playback_.Continue(playback, [&] { return StartServiceFilters(*service, *multiplex); });
  if (Succeeded(result)) result = playback_.StartDataFlow(playback, multiplex, DataFlow::kPlaying);
  // Stops the service only if this playback is still wanted. If its abort is set, a stop or a
  // newer playback has taken over, and stopping now would hit that one.
  if (Failed(result) && !playback->IsSet()) StopService();
  return result;
}

// Used when the service's multiplex is not at hand, as when its session was dropped. The flow is
// set to tables only, so the parser is fed while the player gets nothing yet.
MultiplexPtr CTSBroadcastControl::AcquireForPlayback(CTSTVService& service, const TsPlayback::Abort& playback) {
  auto multiplex = OpenSiSession(service.FirstLocator().value_or(TuneLocator{}), {});
  if (!multiplex || Failed(playback_.StartDataFlow(playback, multiplex, DataFlow::kTablesOnly))) return nullptr;
  uint32_t flags = 0;
  // The wait may have ended by an abort, and the tables may lack this very service. In each of
  // these cases the flow is turned off and `multiplexes_` stays as it was.
  if (!AcquireTables(*multiplex, *playback) || playback->IsSet() ||
      Failed(service.Refresh(multiplex->Session(), CTSTVService::kOwnEntry, flags))) {
    playback_.StartDataFlow(playback, nullptr, DataFlow::kOff);
    return nullptr;
  }
  multiplexes_.Add(multiplex);
  service.SetSession(multiplex->Session());
  return multiplex;
}

HRESULT CTSBroadcastControl::StartServiceFilters(CTSTVService& service, const Multiplex& multiplex) {
  // A tuner that has no room for one more component can still play the others.
  OpenComponentPids(service);
  return playback_.pids.Add(TablePidsOf(service, multiplex), PidKind::kServiceTables);
}

std::vector<uint32_t> CTSBroadcastControl::TablePidsOf(CTSTVService& service, const Multiplex& multiplex) const {
  const uint32_t pmt_pid = service.PmtPid();
  std::vector<uint32_t> pids = {kPatPid, pmt_pid, multiplex.Session().NitPid(), kNitPid, kTimePid};
  // A service without a PMT has no PIDs of its own tables to follow, so the profile's substitutes
  // are added. Duplicates are not removed: if the session's NIT PID equals `kNitPid`, that PID is
  // in the list twice.
  if (pmt_pid == kNoId) pids.insert(pids.end(), profile_.pids_without_pmt.begin(), profile_.pids_without_pmt.end());
  pids.insert(pids.end(), profile_.playing_pids.begin(), profile_.playing_pids.end());
  return pids;
}

// Streams and clocks are kept as two kinds since a clock may share a stream's PID. Video on 256
// and audio on 257, both clocked by 256, give streams {256, 257} and clocks {256, 256}. `Replace`
// drops the PIDs of the previous components, and the result speaks for the streams alone.
HRESULT CTSBroadcastControl::OpenComponentPids(CTVService& service) {
  std::vector<uint32_t> streams;
  std::vector<uint32_t> clocks;
  for (const auto& component : service.Components()) {
    const ComponentValues values = component->Values();
    streams.push_back(values.pid);
    clocks.push_back(values.pcr_pid);
  }
  playback_.pids.Replace(clocks, PidKind::kComponentClock);
  return playback_.pids.Replace(streams, PidKind::kComponent);
}

HRESULT CTSBroadcastControl::GetSignalStatus(TunerReport* out) {
  return playback_.Flow() != DataFlow::kOff ? DigitalTVControl::GetSignalStatus(out) : E_FAIL;
}

// Scanning.

HRESULT CTSBroadcastControl::CheckScanAllowed() const {
  // Entry points call this before they look at their arguments, and `StartScan` calls it again, as
  // the state may have changed by then.
  if (state_.IsSearching()) return E_ACCESSDENIED;
  return AccessToDevice() == DeviceState::kControl ? S_OK : E_FAIL;
}

HRESULT CTSBroadcastControl::ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie,
                                       IEventSink* sink) {
  if (const HRESULT allowed = CheckScanAllowed(); Failed(allowed)) return allowed;
  // A step of 0 gives the tuner no frequency to try, and a scan of it would only empty the guide. A scan of one
  // frequency has its bandwidth for a step.
  if (step == 0 || !TunerHolds(start, end)) return E_INVALIDARG;
  // What the status shows until the first step is reported: the start of the range, with the step
  // as its bandwidth.
  const ScanStatus plan = {.step_count = StepCountOf(start, end, step),
                           .frequency = start,
                           .bandwidth = step,
                           .channel = ChannelFromFrequency(start)};
  return StartScan(plan, cookie, sink,
                   [&](ITSBroadcastSourceDevice& device) { return device.ScanRange(start, end, step); });
}

HRESULT CTSBroadcastControl::ScanByName(uintptr_t cookie, IEventSink* sink) {
  // The tuner searches by itself, and the scan is one step.
  return StartScan({.step_count = 1}, cookie, sink,
                   [](ITSBroadcastSourceDevice& device) { return device.ScanRange(0, 0, 0); });
}

HRESULT CTSBroadcastControl::ScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie,
                                                 IEventSink* sink) {
  if (const HRESULT allowed = CheckScanAllowed(); Failed(allowed)) return allowed;
  std::array<ScanFrequencyRange, kMostScanRanges> ranges = {};
  int32_t count = kMostScanRanges;
  if (const HRESULT result = GetFrequencyRanges(country, region, &count, ranges.data()); Failed(result))
    return result;

  ScanStatus plan;
  std::vector<uint32_t> starts, ends, steps;
  // Goes through all 128 entries and not just `count` of them. The array starts zeroed, so unused
  // entries have a step of 0 and are skipped: {474000, 858000, 8000} followed by zeros sends one
  // range to the device.
  for (const ScanFrequencyRange& range : ranges) {
    if (range.step == 0) continue;
    if (!TunerHolds(range.start, range.end)) return E_INVALIDARG;
    // The first range in use gives the starting position; the step counts of all the ranges are
    // added up, so that progress covers the whole table.
    if (starts.empty())
      plan = {.frequency = range.start, .bandwidth = range.step, .channel = ChannelFromFrequency(range.start)};
    plan.step_count += StepCountOf(range.start, range.end, range.step);
    starts.push_back(range.start);
    ends.push_back(range.end);
    steps.push_back(range.step);
  }
  // A part of the table scanned would pass for all of it.
  if (starts.empty() || starts.size() > TuneParameters::kMaxRanges) return E_INVALIDARG;
  return StartScan(plan, cookie, sink, [&](ITSBroadcastSourceDevice& device) {
    return device.ScanList(static_cast<uint32_t>(starts.size()), starts.data(), ends.data(), steps.data());
  });
}

// Common to the three kinds of scan; `start` gives the device its command. Playback is stopped and
// the multiplexes are dropped once the scan has begun, so a refused scan leaves both alone.
HRESULT CTSBroadcastControl::StartScan(const ScanStatus& plan, uintptr_t cookie, IEventSink* sink,
                                       const StartDeviceScan& start) {
  if (const HRESULT allowed = CheckScanAllowed(); Failed(allowed)) return allowed;
  // A sink that calls `StopScan` from an event sent while the scan is being set up must not wait
  // for an end that needs this thread.
  const ScanNeedsThisThread mark;
  if (const HRESULT begun = BeginScan(cookie, sink); begun != S_OK) return Failed(begun) ? begun : E_ACCESSDENIED;
  const auto scan = CurrentScan();
  const auto device = TsDevice();
  playback_.Stop();
  reports_.EndProgramSetChange();
  multiplexes_.TakeAll();

  HRESULT result = E_FAIL;
  if (scan && device) {
    // Set before the device starts, because the first scan events may come before `start` returns.
    scan->status.Set(plan);
    if (profile_.sets_scan_mode) device->SetValue(DEVPROP_ScanMode, kScanModeOn);
    result = start(*device);
  }
  if (Failed(result)) {
    // Leaves the scanning state, which would otherwise refuse every later scan.
    EndScan();
    return result;
  }
  // A stop that came before the device had begun did not reach it.
  if (scan->stop.IsSet() && scan == CurrentScan()) device->StopScan();
  return S_OK;
}

// Asks the scan to stop and, where the calling thread allows it, waits for its end. Without a scan
// or a device there is nothing to do, which is S_OK for the control that holds the tuner.
HRESULT CTSBroadcastControl::StopScan() {
  const auto scan = CurrentScan();
  const auto device = TsDevice();
  if (!scan || !device) return AccessToDevice() == DeviceState::kControl ? S_OK : E_FAIL;
  // Set before the device is told, because the scan may be waiting for tables in `AcquireTables`,
  // with this event as its abort.
  scan->stop.Set();
  if (state_.Is(DTVState::kScanning)) device->StopScan();
  // The scan then ends by itself, with its last event, once this thread has returned to it.
  if (ScanNeedsThisThread::IsSo()) return S_OK;
  if (ClosingOnThisThread::IsSo()) {
    // Waits for the scan's end alone. The other waits also end on `closing_`, but a control that
    // is closing must not go on while the scan still uses it.
    scan->ended.Wait();
  } else if (platform::IsLibraryThread()) {
    // A sink on another of the library's threads, for which the scan's thread may be waiting in a sink of its own
    // (to join a recorder's writer, say): the scan then ends by itself, with its last event.
    if (!platform::WaitForAny({&scan->ended, &closing_}, platform::kLibraryThreadPatience)) return S_OK;
  } else {
    platform::WaitForAny({&scan->ended, &closing_});
  }
  // The scan may have been ended, or followed by another, during the wait; a newer scan must not
  // be ended in its place.
  return scan == CurrentScan() ? EndScan() : S_OK;
}

void CTSBroadcastControl::OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* locator) {
  const auto scan = CurrentScan();
  if (!scan) return;
  if (event == DeviceScanEvent::kStarted) {
    scan->Report(ZVMP_EV_DTV_ScanProgress, value);
    scan->Report(ZVMP_EV_DTV_ScanStepDone, value);
  } else if (event == DeviceScanEvent::kStep && locator != nullptr) {
    OnScanStep(*scan, value, *locator);
  } else if (event == DeviceScanEvent::kEnded) {
    NoteServiceCount();
    // Idle first, so that the sink can select a service.
    SetIdle();
    // A negative value reports a failure. `ended` is set after this report, so a `StopScan` that
    // waited for it returns when the sinks have had the last event.
    scan->Report(value < 0 ? ZVMP_EV_DTV_ScanFailed : ZVMP_EV_DTV_ScanComplete, value);
    scan->ended.Set();
  }
}

// Reports a step twice: first where the tuner was, then where it goes next. A `value` of 0 means
// that a signal was found there, and its tables are acquired in between, with the device's
// callback held until that is over.
void CTSBroadcastControl::OnScanStep(Scan& scan, int32_t value, const TuneLocator& locator) {
  const bool by_frequency = locator.kind == LocatorKind::kFrequency;
  const bool by_channel = locator.kind == LocatorKind::kChannel;
  scan.ChangeStatus([&](ScanStatus& status) {
    CountStep(status, value == 0);
    status.frequency = by_frequency ? locator.FrequencyKhz() : 0;
    status.bandwidth = by_frequency ? locator.BandwidthKhz() : 0;
    if (by_frequency) status.channel = ChannelFromFrequency(status.frequency);
    if (by_channel) status.channel = locator.Channel();
    // Counts signals, whether or not their tables turn out useful.
    if (value == 0) ++status.multiplexes_found;
  });
  if (value == 0) AddMultiplex(locator, scan);
  scan.Report(ZVMP_EV_DTV_ScanStepDone, value);

  // Once more, with where the tuner is going.
  if ((!by_frequency && !by_channel) || scan.status.Get().percent == kScanDonePercent) return;
  scan.ChangeStatus([&](ScanStatus& status) {
    // From 474000 with a bandwidth of 8000, the second report shows 482000. A scan by channel has
    // a bandwidth of 0, so its frequency stays 0 and the channel goes up by one, 21 to 22.
    status.frequency += status.bandwidth;
    status.channel = by_frequency ? ChannelFromFrequency(status.frequency) : status.channel + 1;
    status.signal_found = 0;
  });
  scan.Report(ZVMP_EV_DTV_ScanStepDone, value);
}

MultiplexPtr CTSBroadcastControl::AcquireInScan(const TuneLocator& locator, platform::Event& abort) {
  auto multiplex = OpenSiSession(locator, {});
  if (!multiplex) return nullptr;
  // Put in place directly, as no playback is under way during a scan. It is taken out again after
  // the tables whatever the outcome, so that data from the next frequency does not reach this
  // parser.
  playback_.multiplex.Set(multiplex);
  const bool useful = AcquireTables(*multiplex, abort);
  playback_.multiplex.Set(nullptr);
  return useful ? std::move(multiplex) : nullptr;
}

MultiplexPtr CTSBroadcastControl::AddMultiplex(const TuneLocator& locator, Scan& scan) {
  auto multiplex = AcquireInScan(locator, scan.stop);
  if (!multiplex) return nullptr;
  multiplexes_.Add(multiplex);
  // Counts just what the guide accepted, so a multiplex can be kept and still add 0 services.
  const auto added = static_cast<uint32_t>(BuildServices(*multiplex));
  scan.ChangeStatus([added](ScanStatus& status) { status.services_found += added; });
  return multiplex;
}

}  // namespace zvmp
