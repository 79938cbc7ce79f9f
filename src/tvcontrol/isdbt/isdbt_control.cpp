/*
 * Adds to the table-scanning control what ISDB-T needs: a change between the two forms of a
 * service, scans tied to a country and region, data broadcasting and a relocation search. Blocks
 * from the tuner enter at OnTSData, where a running search may claim them, and leave through
 * ReadData, which also gives them to the BML engine. Tuner, scan and table events pass through
 * here before the base class. The relocation search and a normal scan share the control's state,
 * so starting, stopping and selecting look at that state first.
 */
#include "tvcontrol/isdbt/isdbt_control.h"

#include <optional>

#include "framework/property_table.h"
#include "guide/isdbt_numbering.h"
#include "tvcontrol/caption_list.h"
#include "tvcontrol/cas_object.h"
#include "tvcontrol/isdbt/channel_presets.h"
#include "zvmp/modules/player_plugins.h"
#include "zvmp/player.h"

namespace zvmp {
namespace {

constexpr Milliseconds kServiceTablesWait = 3000ms;
constexpr Milliseconds kStrictServiceTablesWait = 6000ms;

constexpr uint32_t kTablePids[] = {kEitPid, kOneSegmentEitPid, kSdtPid, kNitPid, kBitPid, kCdtPid};
constexpr uint32_t kPlayingPids[] = {kSdtPid, kEitPid, kBitPid, kOneSegmentEitPid, kCdtPid};
// The one-segment layer has no PAT to name them.
constexpr auto kOneSegmentPmtPids = [] {
  // Both ends of the range count, hence the 1: first 10 and last 12 would make 3 PIDs.
  std::array<uint32_t, isdbt::kLastOneSegmentPmtPid - isdbt::kFirstOneSegmentPmtPid + 1> pids = {};
  for (uint32_t i = 0; i < pids.size(); ++i) pids[i] = isdbt::kFirstOneSegmentPmtPid + i;
  return pids;
}();
constexpr TsProfile kProfile = {.table_pids = kTablePids,
                                .program_pids = kOneSegmentPmtPids,
                                .playing_pids = kPlayingPids,
                                .pids_without_pmt = kOneSegmentPmtPids,
                                .sorts_by_channel = true,
                                .saves_language = true};

// Every combination of the three content bits of a Brazilian rating.
constexpr uint32_t kContentMasks[] = {0, 1, 2, 3, 4, 5, 6, 7};

constexpr uintptr_t kCaInfoUnavailable = 0;
constexpr uintptr_t kCaInfoAvailable = 1;

LanguageCode LanguageOf(uint32_t country) { return LookupCountry(country).value_or(LanguageCode{}); }

}  // namespace

CIsdbtControl::CIsdbtControl(const ControlSetup& setup)
    : TableScanControl(setup, SourceKindOf(setup.source_type), kProfile, DtvType::kIsdbt, u"ScanConfigISDBT.ini"),
      si_language_(LanguageOf(kCountryJapan)) {}

void CIsdbtControl::CreateSettings() {
  settings_.AddList(kSettingContentMask, kContentMasks, [this] { return ApplyParentalLimits(); });
  CTSBroadcastControl::CreateSettings();
}

HRESULT CIsdbtControl::Connect(const char16_t* text) {
  const HRESULT result = TableScanControl::Connect(text);
  // The player names its recordings by the last of these. A refused connect (S_FALSE: one is made) adds nothing.
  if (result == S_OK) sinks_.Fire(ZVMP_EV_DTV_Connected, ToParam(u"trp"));
  return result;
}

HRESULT CIsdbtControl::Disconnect() {
  // Ends the wait for the remote-control key in WaitServiceTables, which watches closing_ beside
  // its own abort event. The search is then stopped and joined before the base class takes the
  // connection down, as it works with the same tuner.
  closing_.Set();
  StopRelocationSearch();
  relocation_.Join();
  const HRESULT result = TableScanControl::Disconnect();
  // Only now can the context's worker no longer start it again.
  bml_.Stop();
  return result;
}

HRESULT CIsdbtControl::GetProperty(const GUID& id, void* buffer, uint32_t* size) {
  if (id != DTVPROP_SegmentMode) return TableScanControl::GetProperty(id, buffer, size);
  const SegmentMode mode = IsLive() ? switcher_.Mode() : SegmentMode::kNotLive;
  // The size must match exactly; a larger buffer is refused too.
  if (buffer == nullptr || size == nullptr || *size != sizeof mode) return E_INVALIDARG;
  std::memcpy(buffer, &mode, sizeof mode);
  return S_OK;
}

HRESULT CIsdbtControl::SetProperty(const GUID& id, const void* data, uint32_t size) {
  if (id != DTVPROP_SegmentMode) return TableScanControl::SetProperty(id, data, size);
  const auto mode = ReadValue<SegmentMode>(data, size);
  return mode ? Guarded([&] { return switcher_.SetSegmentMode(*mode, CurrentIsdbtService().Get()); })
              : E_INVALIDARG;
}

// Captions and superimposed text.

HRESULT CIsdbtControl::SelectSubtitleComponent(ITVService* service, IComponent* component) {
  return CaptionList(sinks_, kIsdbCaptions).Select(service, component);
}

HRESULT CIsdbtControl::GetSubtitleComponents(ITVService* service, IEnumComponents** out) {
  return CaptionList(sinks_, kIsdbCaptions).Enumerate(service, out);
}

HRESULT CIsdbtControl::SelectSuperimposeComponent(ITVService* service, IComponent* component) {
  return CaptionList(sinks_, kIsdbSuperimpose).Select(service, component);
}

HRESULT CIsdbtControl::GetSuperimposeComponents(ITVService* service, IEnumComponents** out) {
  return CaptionList(sinks_, kIsdbSuperimpose).Enumerate(service, out);
}

// The device and its data.

HRESULT CIsdbtControl::OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) {
  switch (code) {
    case ZVMP_EV_TUNER_SegmentHint:
      return switcher_.OnSegmentHint(static_cast<int32_t>(p1), CurrentIsdbtService().Get());
    case ZVMP_EV_TUNER_CaInfoChanged: return RefreshCaInfo(p1);
    // Without stored_flag_ the alarm is declined and playback is left as it is.
    case ZVMP_EV_TUNER_MonitorAlarm: return stored_flag_ ? StartRelocationSearch() : E_NOTIMPL;
    default: return CTSBroadcastControl::OnTunerEvent(code, p1, p2);
  }
}

HRESULT CIsdbtControl::OnDeviceCreated(IUnknown* device) {
  const HRESULT result = CTSBroadcastControl::OnDeviceCreated(device);
  if (Succeeded(result)) ReadCaInfo();
  return result;
}

HRESULT CIsdbtControl::ReadCaInfo() {
  const auto device = Device();
  DeviceCaInfo info;
  const HRESULT result = device ? device->GetValue(DEVPROP_CaInfo, &info) : E_POINTER;
  auto setup = ca_object_.Get().As<ICAStatusExSetup>();
  // A success other than S_OK may refresh an object that exists, but is not enough to create one.
  // A failure leaves the present object untouched.
  if (Failed(result) || (!setup && result != S_OK)) return result;

  if (!setup) setup = MakeObject<CCasObject>(/*extended=*/true);
  setup->SetText1(info.text, std::size(info.text));
  setup->SetShortText1(info.short_text_1, std::size(info.short_text_1));
  setup->SetShortText2(info.short_text_2, std::size(info.short_text_2));
  ca_object_.Set(setup.As<ICAStatus>());
  return result;
}

HRESULT CIsdbtControl::RefreshCaInfo(uintptr_t available) {
  const HRESULT result = ReadCaInfo();
  // Set before the events are fired, so that a listener that asks for the object finds one even
  // when the device gave no information. Values of available other than 0 and 1 fire nothing, but
  // the information is still read again.
  if (!ca_object_.Get()) ca_object_.Set(MakeObject<CCasObject>());
  if (available == kCaInfoAvailable) sinks_.Fire(ZVMP_EV_DTV_CaInfoAvailable);
  if (available == kCaInfoUnavailable) sinks_.Fire(ZVMP_EV_DTV_CaInfoUnavailable);
  return result;
}

// A block that is dropped counts as taken, so that its tables, an emergency among them, are still read.
int32_t CIsdbtControl::DeliverData(ByteSpan block) {
  return switcher_.DropsData() ? static_cast<int32_t>(block.size()) : CTSBroadcastControl::DeliverData(block);
}

int32_t CIsdbtControl::OnTSData(ByteSpan block) {
  // The search sees blocks only in its own state. One that it takes is reported as wholly consumed
  // and does not reach the base class.
  const bool checked = state_.Is(DTVState::kRelocating) && relocation_.PushRelocationData(block);
  return checked ? static_cast<int32_t>(block.size()) : CTSBroadcastControl::OnTSData(block);
}

void CIsdbtControl::OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) {
  relocation_.OnSIParserEvent(multiplex, code);
  CTSBroadcastControl::OnSIParserEvent(multiplex, code, data);
}

int32_t CIsdbtControl::ReadData(uintptr_t first, uint32_t* size, const uint8_t** data) {
  const int32_t count = CTSBroadcastControl::ReadData(first, size, data);
  // The BML engine gets the very bytes the caller is about to read. The test also keeps out
  // negative results such as an end of stream, which the cast would turn into a huge size.
  if (count > 0) bml_.PushStream({*data, static_cast<size_t>(count)});
  return count;
}

// Scanning.

namespace {

/// The SI language and the region that a scan finds its services with.
struct SiPlace {
  LanguageCode language;
  uint32_t region;
};

/// The place of the scan that the calling thread is starting, and the control's place before it, once the scan has
/// begun.
struct PlaceAsked {
  const void* control;
  SiPlace place;
  std::optional<SiPlace> earlier;
};
// Carries the place past the base class, whose scan methods have no argument for it, from ScanAt
// to BeginScan. This relies on BeginScan being called on the thread that called ScanAt.
constinit thread_local PlaceAsked* place_asked = nullptr;

}  // namespace

// The scan's thread reads the place from its first step, so it is set as the scan begins, once the arguments and
// the table have passed their checks; a tuner that then refuses to start has it put back.
HRESULT CIsdbtControl::ScanAt(uint32_t country, uint32_t region, const std::function<HRESULT()>& scan) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  PlaceAsked asked = {.control = this, .place = {LanguageOf(country), region}, .earlier = std::nullopt};
  // The pointer leads to a local variable, so it has to be put back before this method returns.
  // Keeping the outer value lets a scan be started from within another on the same thread.
  PlaceAsked* const outer = std::exchange(place_asked, &asked);
  const HRESULT result = scan();
  place_asked = outer;
  // When BeginScan was not reached or refused, earlier is empty and the place was never changed,
  // so there is nothing to put back.
  if (Failed(result) && asked.earlier) {
    si_language_.Set(asked.earlier->language);
    filer_.SetRegion(asked.earlier->region);
  }
  return result;
}

HRESULT CIsdbtControl::BeginScan(uintptr_t cookie, IEventSink* sink) {
  const HRESULT begun = TableScanControl::BeginScan(cookie, sink);
  // The control is compared because the thread may be starting a scan for another one. Once
  // earlier is set it must stay: a second call would save the new place over the one to go back
  // to.
  if (begun != S_OK || place_asked == nullptr || place_asked->control != this || place_asked->earlier) return begun;
  place_asked->earlier = SiPlace{si_language_.Get(), filer_.Region()};
  si_language_.Set(place_asked->place.language);
  filer_.SetRegion(place_asked->place.region);
  return begun;
}

HRESULT CIsdbtControl::ScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie, IEventSink* sink) {
  return ScanAt(static_cast<uint32_t>(country), region,
                [&] { return CTSBroadcastControl::ScanFromConfigTable(country, region, cookie, sink); });
}

HRESULT CIsdbtControl::ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) {
  // A range names no country, so its services are read with Japan's language and region 0.
  return ScanAt(kCountryJapan, 0, [&] { return CTSBroadcastControl::ScanRange(start, end, step, cookie, sink); });
}

HRESULT CIsdbtControl::AppendScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie,
                                                 IEventSink* sink) {
  return AppendScan([&] { return ScanFromConfigTable(country, region, cookie, sink); });
}

HRESULT CIsdbtControl::AppendScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie,
                                       IEventSink* sink) {
  return AppendScan([&] { return ScanRange(start, end, step, cookie, sink); });
}

HRESULT CIsdbtControl::AppendScan(const std::function<HRESULT()>& scan) {
  return Guarded([&] {
    // The services found so far are put aside before the scan starts, and without that no scan is
    // made. They come back in NoteServiceCount, or just below if the scan fails to start.
    if (state_.IsSearching() || !filer_.SaveServices()) return E_ACCESSDENIED;
    const HRESULT result = Guarded(scan);
    if (Failed(result)) filer_.MergeSavedServices();
    return result;
  });
}

HRESULT CIsdbtControl::StopScan() {
  // The relocation search has a stop of its own, so callers can end either kind of search with
  // this one method.
  return state_.Is(DTVState::kRelocating) ? StopRelocationSearch() : CTSBroadcastControl::StopScan();
}

void CIsdbtControl::OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* locator) {
  // The search is offered the event first; the base class gets only what the search does not
  // claim.
  if (!relocation_.OnScanEvent(event, value, locator)) CTSBroadcastControl::OnScanEvent(event, value, locator);
}

uint32_t CIsdbtControl::ChannelFromFrequency(uint32_t frequency_khz) const { return IsdbtChannelOf(frequency_khz); }

MultiplexPtr CIsdbtControl::OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder) {
  auto multiplex = CTSBroadcastControl::OpenSiSession(locator, cache_folder);
  if (!multiplex) return nullptr;
  // This is where the language that BeginScan set reaches the tables: a session takes it when it
  // is opened.
  multiplex->Session().SetLanguage(si_language_.Get());
  // ISDB's times are the broadcaster's local time, whatever the setting says.
  multiplex->Session().SetUseTot(true);
  return multiplex;
}

bool CIsdbtControl::WaitServiceTables(Multiplex& multiplex, platform::Event& abort) {
  const bool strict = strict_table_wait_;
  // The wait is 3000 ms, or 6000 ms when strict. If it fails, strict gives up, while otherwise the
  // method goes on with the tables that have come and lets HasAudioOrVideo decide.
  if (WaitFor(multiplex.services_known, abort, strict ? kStrictServiceTablesWait : kServiceTablesWait)) {
    // The channel numbers need the remote-control key, and the NIT that has it comes seldom.
    const std::optional<Milliseconds> nit_wait = multiplex.Session().CheckRemoteKeyId();
    // The events waited for are the ones that cancel, so true means stop. Running out of time is
    // the normal way on, and no value means there is nothing to wait for.
    if (nit_wait && platform::WaitForAny({&abort, &closing_}, *nit_wait)) return false;
  } else if (strict) {
    return false;
  }
  // Comes after the wait for the key, so that the list is built with it when it has arrived.
  multiplex.Session().RefreshServiceList();
  return multiplex.HasAudioOrVideo();
}

int32_t CIsdbtControl::AddService(ITVService* service) {
  const auto ours = Query<CIsdbtTVService>(service);
  return ours ? filer_.AddService(*ours) : E_FAIL;
}

void CIsdbtControl::NoteServiceCount() {
  // Merged before the base class runs, so that its count takes in the services an appended scan
  // had put aside.
  filer_.MergeSavedServices();
  CTSBroadcastControl::NoteServiceCount();
}

HRESULT CIsdbtControl::LoadChannelPresets(int32_t country, uint32_t region) {
  if (state_.IsSearching()) return E_ACCESSDENIED;
  if (source_type_ != SOURCE_TYPE_ISDBT_1SEG) return E_FAIL;
  return Guarded([&] {
    // The file is read before anything is stopped, so a missing or malformed one leaves playback
    // and the guide as they were.
    const auto presets = ReadChannelPresets(country, region);
    if (!presets) return E_FAIL;
    // Player and service stop first, since the services and multiplexes they use are removed next.
    StopPlayer();
    StopService();
    guide_->RemoveAllServices();
    multiplexes_.TakeAll();
    for (const ChannelPreset& preset : *presets) {
      const auto service = CreateService(preset.locator_text.c_str(), preset.country, preset.remote_key);
      // A locator that makes no service is passed over, and the others still load. The result is
      // S_OK even if none is left.
      if (!service) continue;
      service->SetText2(preset.name.c_str(), LengthOf(preset.name));
      guide_->AddTVService(service->AsService());
    }
    return S_OK;
  });
}

// Playing, and moving between a service's two forms.

HRESULT CIsdbtControl::SelectService(ITVService* service) {
  StopRelocationSearch();
  if (!IsSegmentSwitchEnabled() || reports_.IsProgramSetChanging())
    return CTSBroadcastControl::SelectService(service);
  return Guarded([&] {
    const auto playback = playback_.Current();
    const auto partner = FindSegmentPartner(CurrentIsdbtService().Get());
    // The quick change is only for the partner of the current service while data flows. Any other
    // service, or a partner that cannot be taken over, goes through the full selection below, with
    // the buffers flushed. S_FALSE tells the caller that playback went on without a restart.
    const bool is_on_the_air = partner && partner->AsService() == service && playback_.Flow() == DataFlow::kPlaying;
    if (is_on_the_air && PlayPartner(*partner, playback)) return S_FALSE;
    sinks_.Fire(ZVMP_EV_CMD_PartnerSelect, /*flush the buffers*/ true);
    return CTSBroadcastControl::SelectService(service);
  });
}

bool CIsdbtControl::PlayPartner(CIsdbtTVService& partner, const TsPlayback::Abort& playback) {
  sinks_.Fire(ZVMP_EV_CMD_PartnerSelect, /*flush the buffers*/ false);
  sinks_.Fire(ZVMP_EV_DTV_TuneBegin);
  const HRESULT switched = playback_.Continue(playback, [&] {
    // Looked at again here because playback may have stopped since SelectService checked it.
    if (!state_.Is(DTVState::kPlaying)) return E_FAIL;
    SetCurrentService(partner.AsService());
    // The order matters: OpenPartnerPids starts from the current service. It holds the PIDs of
    // both forms open before OpenComponentPids moves the playing ones to the partner.
    OpenPartnerPids();
    OpenComponentPids(partner);
    return S_OK;
  });
  // The guide still names the old service at this point, and SelectService goes on to the full
  // selection.
  if (Failed(switched)) return false;
  guide_->SetCurrentService(partner.AsService());
  // The partner's components name PCR PIDs of their own, so the clock may not simply run on from
  // the old form.
  clock_.Resynchronise();
  sinks_.Fire(ZVMP_EV_DTV_TuneDone);
  return true;
}

HRESULT CIsdbtControl::SwitchToSegmentPartner(CIsdbtTVService& current) {
  int32_t player_state = -1;
  if (IsLive()) sinks_.Fire(ZVMP_EV_DTV_QueryPlayerState, ToParam(&player_state));
  // The state stays -1 when the source is not live or no listener answers, so both cases are
  // refused like a player that is not playing.
  if (player_state != kPlayerPlaying) return E_ACCESSDENIED;
  const auto partner = FindSegmentPartner(&current);
  return partner ? RestartPlayback(partner->AsService()) : S_FALSE;
}

HRESULT CIsdbtControl::StartServicePlayback(const TsPlayback::Abort& playback) {
  const HRESULT result = CTSBroadcastControl::StartServicePlayback(playback);
  if (Failed(result)) return result;
  // A tuner that has no room for the other form can still play this one.
  if (IsSegmentSwitchEnabled()) playback_.Continue(playback, [this] { return OpenPartnerPids(); });
  // Left until playback has started. The playback's abort event goes along, so stopping the one
  // also keeps the other from starting.
  if (const auto service = CurrentIsdbtService()) bml_.StartBmlPresentation(*service, *playback);
  return result;
}

void CIsdbtControl::UpdateService(uint32_t flags, ITVService& service) {
  // Refreshed components may have other PIDs, so the set held open for both forms is built anew.
  if ((flags & kRefreshedComponents) != 0 && IsSegmentSwitchEnabled()) {
    playback_.Continue(playback_.Current(), [this] { return OpenPartnerPids(); });
  }
  CTSBroadcastControl::UpdateService(flags, service);
}

bool CIsdbtControl::IsSegmentSwitchEnabled() const {
  // Without a plug-in that offers the option, switching is off.
  const auto option = customize_plugin_.Get().As<ISegmentSwitchOption>();
  return option && ValueOf(*option, &ISegmentSwitchOption::GetSegmentSwitch) != 0;
}

// With both forms under this one kind, neither has a gap when the two change places.
HRESULT CIsdbtControl::OpenPartnerPids() {
  const auto current = CurrentIsdbtService();
  const auto partner = FindSegmentPartner(current.Get());
  const auto multiplex = playback_.multiplex.Get();
  if (!partner || !multiplex) return S_FALSE;
  std::vector<uint32_t> pids;
  for (const auto& form : {current, partner}) {
    std::ranges::copy(TablePidsOf(*form, *multiplex), std::back_inserter(pids));
    for (const auto& component : form->Components()) {
      const ComponentValues values = component->Values();
      // Repeats are left in: audio on 273 and video on 289 with a shared PCR PID of 256 give 256,
      // 273, 256, 289.
      pids.insert(pids.end(), {values.pcr_pid, values.pid});
    }
  }
  return playback_.pids.Replace(pids, PidKind::kSegmentPartner);
}

// The relocation search.

HRESULT CIsdbtControl::StartRelocationSearch() {
  const HRESULT allowed = state_.Check(DTVState::kRelocating);
  // E_PENDING is let through because what still runs is stopped below, before the state is
  // entered.
  if (allowed != S_OK && allowed != E_PENDING) return allowed;
  // Held here because the service is stopped before the search that looks for it begins.
  const auto target = CurrentIsdbtService();
  if (!target) return E_UNEXPECTED;

  sinks_.Fire(ZVMP_EV_CMD_MediaPlayerStop);
  StopService();
  // Anything but S_OK, even another success, means the state was not entered and no search may
  // start.
  if (const HRESULT entered = Interrupt(DTVState::kRelocating); entered != S_OK) return entered;
  return relocation_.Start(target, MultiplexOf(*target));
}

HRESULT CIsdbtControl::StopRelocationSearch() {
  relocation_.Stop();
  return S_OK;
}

ComPtr<ITSBroadcastSourceDevice> CIsdbtControl::TunerToSearchWith() {
  // With less than control access the search gets no tuner, so it cannot retune a device that this
  // control does not command.
  return AccessToDevice() == DeviceState::kControl ? TsDevice() : nullptr;
}

void CIsdbtControl::AdoptMultiplex(const MultiplexPtr& multiplex) {
  // The multiplex joins the list before its services are built from it.
  multiplexes_.Add(multiplex);
  BuildServices(*multiplex);
}

}  // namespace zvmp
