/*
 * Gives a client one EPG parser behind a lock, with tables to read by index and a callback for
 * changes. Calls that need the parser go through WithParser, which holds the lock and turns them
 * away unless the session is open. Reports return through OnParserReport, which updates the kept
 * values before Tell passes a client code on. Open comes first and works once; Close empties the
 * list but keeps the parser, which may be running further up the stack. A registry of weak
 * references finds sessions by id.
 */
#include "si/epg/si_table_session.h"

#include <atomic>

#include "framework/containers.h"
#include "platform/across_forks.h"
#include "platform/format.h"
#include "si/epg/epg_parser.h"
#include "si/epg/service_class.h"

namespace zvmp::si {
namespace {

using enum EpgCode;

// The sessions in whose callbacks this thread is, innermost last. From inside one, a push would enter the parser
// again, and a wait for the replay could wait for the thread that holds the lock further up.
thread_local std::vector<const CSiTableSession*> t_telling_sessions;

// Marks this thread as inside a callback of the session while the object lives. A copy would pop
// an entry it never pushed, so copying is ruled out.
class CallbackScope {
 public:
  explicit CallbackScope(const CSiTableSession& session) { t_telling_sessions.push_back(&session); }
  ~CallbackScope() { t_telling_sessions.pop_back(); }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

constexpr Milliseconds kRemoteKeyWait = 10s;

template <typename From, typename To>
struct Mapping {
  From from;
  To to;
};

// A key without a row gives To{}, and callers count on it: kUnknown and kGeneric have no row in
// kStandards and become EpgStandard::kGeneric, while a code missing from the other two tables
// becomes SiClientCode::kNone, which Tell drops.
template <typename From, typename To, size_t kSize>
To Map(const Mapping<From, To> (&table)[kSize], From from) {
  const auto* row = FindRow(table, &Mapping<From, To>::from, from);
  return row != nullptr ? row->to : To{};
}

constexpr Mapping<SiSessionKind, EpgStandard> kStandards[] = {
    {SiSessionKind::kDvb, EpgStandard::kDvb},
    {SiSessionKind::kDvbWithoutEvents, EpgStandard::kDvbWithoutEvents},
    {SiSessionKind::kIsdbOneSegment, EpgStandard::kIsdbOneSegment},
    {SiSessionKind::kIsdb, EpgStandard::kIsdb},
    {SiSessionKind::kAtsc, EpgStandard::kAtsc},
    {SiSessionKind::kAtscWithoutEvents, EpgStandard::kAtscWithoutEvents},
};

constexpr Mapping<EpgState, SiClientCode> kStateCodes[] = {
    {EpgState::kReplayStarted, SiClientCode::kReplayStarted},
    {EpgState::kReplayComplete, SiClientCode::kReplayComplete},
    {EpgState::kReplayIncomplete, SiClientCode::kReplayIncomplete},
    {EpgState::kCollectingPrograms, SiClientCode::kCollectingPrograms},
    {EpgState::kPmtComplete, SiClientCode::kPmtComplete},
    {EpgState::kProgramsKnown, SiClientCode::kProgramsKnown},
    {EpgState::kServicesKnown, SiClientCode::kServicesKnown},
    {EpgState::kCollectingEvents, SiClientCode::kCollectingEvents},
    {EpgState::kEventsIncomplete, SiClientCode::kEventsIncomplete},
    {EpgState::kEventsComplete, SiClientCode::kEventsComplete},
    {EpgState::kProgramSetChanging, SiClientCode::kProgramSetChanging},
    {EpgState::kProgramSetChanged, SiClientCode::kProgramSetChanged},
};

/// The reports that go on to the client with their payload as it is.
constexpr Mapping<EpgCode, SiClientCode> kForwardedCodes[] = {
    {ZVMP_EV_EPG_TimeUpdate, SiClientCode::kBroadcastTime},
    {ZVMP_EV_EPG_LocalTimeOffset, SiClientCode::kLocalTimeOffsetChanged},
    {ZVMP_EV_EPG_SameTransportStream, SiClientCode::kSameTransportStream},
    {ZVMP_EV_EPG_OtherTransportStream, SiClientCode::kOtherTransportStream},
    {ZVMP_EV_EPG_PmtPidsAdded, SiClientCode::kPmtPidsAdded},
    {ZVMP_EV_EPG_LanguageChanged, SiClientCode::kLanguageChanged},
    {MgtTableCode(MgtTableKind::kChannelEtt), SiClientCode::kPsipPids},
    {MgtTableCode(MgtTableKind::kEit), SiClientCode::kPsipPids},
    {MgtTableCode(MgtTableKind::kEventEtt), SiClientCode::kPsipPids},
};

/// Resolves the ids that locators carry, without keeping any session alive.
class SessionRegistry {
 public:
  uint32_t NewId() { return ++last_id_; }
  void Add(const std::shared_ptr<CSiTableSession>& session) {
    const std::lock_guard lock(mutex_);
    sessions_[session->Id()] = session;
  }
  void Remove(uint32_t id) {
    const std::lock_guard lock(mutex_);
    sessions_.erase(id);
  }
  std::shared_ptr<CSiTableSession> Find(uint32_t id) {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(id);
    // Between the loss of a session's last reference and the Remove in its destructor the entry is
    // still here, but lock() then gives null.
    return found != sessions_.end() ? found->second.lock() : nullptr;
  }
  auto ForkLocks() { return std::tie(mutex_); }

 private:
  std::atomic<uint32_t> last_id_ = 0;
  std::mutex mutex_;
  std::map<uint32_t, std::weak_ptr<CSiTableSession>> sessions_;
};

SessionRegistry& Registry() { return platform::ProcessWideAcrossForks<SessionRegistry>(); }

}  // namespace

// Life.

std::shared_ptr<CSiTableSession> CSiTableSession::Create() {
  // The constructor draws the id, but the registry entry has to wait until a shared_ptr exists to
  // make the weak one from.
  auto session = std::make_shared<CSiTableSession>(Private{});
  Registry().Add(session);
  return session;
}

std::shared_ptr<CSiTableSession> CSiTableSession::Find(uint32_t id) { return Registry().Find(id); }

CSiTableSession::CSiTableSession(Private) : id_(Registry().NewId()) {}

CSiTableSession::~CSiTableSession() { Registry().Remove(id_); }

/// Runs an operation on the parser of an open session. One without a result answers whether it ran; any other
/// gives its type's empty value when it did not.
template <typename Operation>
auto CSiTableSession::WithParser(Operation operation) const {
  // Declared before the lock and so destroyed after it: the mutex is a member of the session and
  // must still exist when the lock lets go. As this needs a living shared_ptr, WithParser can't be
  // used from the destructor.
  const auto self = shared_from_this();  // The client may drop its last reference from the callback.
  const CAutoLock lock(lock_);
  using Result = std::invoke_result_t<Operation, EPG_Parser&>;
  if constexpr (std::is_void_v<Result>) {
    if (!open_) return false;
    operation(*parser_);
    return true;
  } else {
    return open_ ? operation(*parser_) : Result{};
  }
}

bool CSiTableSession::Open(SiClientCallback callback, void* context, SiSessionKind kind) {
  const CAutoLock lock(lock_);
  // parser_ is never reset, so this refuses a second Open even after Close.
  if (parser_) return false;
  // The parser shares the session's lock and calls back through a plain pointer. That holds
  // because parser_ is declared last in the class and is therefore destroyed before the members
  // that the reports use.
  parser_ = std::make_unique<EPG_Parser>(lock_, std::bind_front(&CSiTableSession::OnParserReport, this),
                                         Map(kStandards, kind));
  callback_ = callback;
  context_ = context;
  open_ = true;
  return true;
}

bool CSiTableSession::Close() {
  const auto self = shared_from_this();
  const bool was_open = WithParser([this](EPG_Parser& parser) {
    // Clearing open_ in the same locked step as the cancellation means that Tell drops whatever
    // the replay still reports. services_ goes before list_, as it points into it.
    parser.CancelCacheReplay();
    open_ = false;
    services_.clear();
    list_ = {};
    Registry().Remove(id_);
  });
  // Runs after the lock is released, because a replay thread that still wants the lock could
  // otherwise never finish. From inside the callback it doesn't wait.
  StopCacheReplay();
  return was_open;
}

// The parser's reports.

void CSiTableSession::Tell(SiClientCode code, const EpgPayload& data) {
  SiClientCallback callback = nullptr;
  void* context = nullptr;
  {
    const CAutoLock lock(lock_);
    if (!open_ || code == SiClientCode::kNone) return;
    callback = callback_;
    context = context_;
  }
  if (callback == nullptr) return;
  const CallbackScope telling(*this);
  callback(code, data, context);
}

// Searches the whole stack, not just its top: a callback of session A may use session B, whose
// callback uses A again, and A must still be found.
bool CSiTableSession::InCallback() const { return ContainsValue(t_telling_sessions, this); }

void CSiTableSession::OnParserReport(EpgCode code, const EpgPayload& data) {
  switch (code) {
    case ZVMP_EV_EPG_StateChanged: return OnStateChanged(std::get<EpgState>(data));
    case ZVMP_EV_EPG_EmergencyInfo:
      // Kept before the client is told, because kEmergencyInfo carries no payload and the client
      // fetches the value through EmergencyInfo.
      emergency_ = std::get<EpgEmergencyInfo>(data);
      return Tell(SiClientCode::kEmergencyInfo);
    case ZVMP_EV_EPG_LogoReceived: return Tell(SiClientCode::kLogoReceived);
    case ZVMP_EV_EPG_PmtPidList: {
      const PidSpan pids = std::get<PidSpan>(data);
      pmt_pids_.assign(pids.begin(), pids.end());
      return Tell(SiClientCode::kPmtPids, data);
    }
    case ZVMP_EV_EPG_PmtReceived:
      // The payload is a bare program number, while clients get a service key. The stream id in it
      // is the one most recently found by a refresh, or 0 before that.
      return Tell(SiClientCode::kPmtChanged, MakeServiceKey(transport_stream_id_, std::get<uint32_t>(data)));
    case ZVMP_EV_EPG_NitPid: nit_pid_ = std::get<PidSpan>(data).front(); return Tell(SiClientCode::kNitPid, data);
    case ZVMP_EV_EPG_ServiceRemoved: {
      EpgServiceIds ids = std::get<EpgServiceIds>(data);
      ids.service = MakeServiceKey(ids.transport_stream_id, ids.service);
      return Tell(SiClientCode::kServiceRemoved, ids);
    }
    // Codes without a row, such as ZVMP_EV_EPG_NetworkUpdated, end here: Map gives kNone and Tell
    // drops them.
    default: return Tell(Map(kForwardedCodes, code), data);
  }
}

void CSiTableSession::OnStateChanged(EpgState state) {
  switch (state) {
    case EpgState::kStarted: return;
    // Stays false through kReplayIncomplete, so StopCacheReplay answers true only after a
    // kReplayComplete.
    case EpgState::kReplayStarted: replay_complete_ = false; break;
    case EpgState::kReplayComplete: replay_complete_ = true; [[fallthrough]];
    case EpgState::kProgramsKnown:
    // The list is renewed before the client hears of the state, so a callback that reads it finds
    // the new one. The refresh may itself report kStreamPresenceChanged, which then comes ahead of
    // the state.
    case EpgState::kServicesKnown: RefreshServiceList(); break;
    case EpgState::kProgramSetChanging: frozen_ = true; break;
    case EpgState::kProgramSetChanged: frozen_ = false; break;
    default: break;
  }
  state_code_ = Map(kStateCodes, state);
  Tell(state_code_);
}

// The stream.

void CSiTableSession::PushData(ByteSpan bytes) {
  WithParser([&](EPG_Parser& parser) {
    if (InCallback()) return;
    // Set ahead of the push, so that a state reported while these bytes are parsed replaces it and
    // is not overwritten. The client isn't told of this step.
    if (state_code_ == SiClientCode::kNone) state_code_ = SiClientCode::kCollectingPrograms;
    parser.PushData(bytes);
  });
}

void CSiTableSession::CheckStream(ByteSpan bytes) {
  WithParser([bytes](EPG_Parser& parser) { parser.CheckStream(bytes); });
}

void CSiTableSession::SetState400() { WithParser(std::mem_fn(&EPG_Parser::SetState400)); }

SiClientCode CSiTableSession::StateCode() const { return Read(state_code_); }
std::vector<uint32_t> CSiTableSession::PmtPids() const { return Read(pmt_pids_); }
uint32_t CSiTableSession::NitPid() const { return Read(nit_pid_); }
EpgEmergencyInfo CSiTableSession::EmergencyInfo() const { return Read(emergency_); }

// The list.

bool CSiTableSession::RefreshServiceList() {
  std::optional<SiStreamPresence> changed;
  const bool refreshed = WithParser([&](EPG_Parser& parser) {
    if (frozen_) return false;
    // The pointers go before the nodes they point to are replaced. They are collected again only
    // once list_ holds the new nodes, and stay valid as long as list_.services isn't changed.
    services_.clear();
    list_ = parser.GetServiceList();
    for (EpgServiceNode& node : list_.services) {
      if (IsService(node.info)) services_.push_back(&node);
    }
    if (list_.transport_stream) transport_stream_id_ = list_.transport_stream->transport_stream_id;
    const auto presence =
        HasAudioOrVideo(list_) ? SiStreamPresence::kAudioOrVideo : SiStreamPresence::kNoAudioOrVideo;
    // presence_ starts as kUnknown, so the first refresh always counts as a change. If it finds
    // kNoAudioOrVideo, that is reported once, and nothing more until a refresh finds
    // kAudioOrVideo.
    if (std::exchange(presence_, presence) != presence) changed = presence;
    return true;
  });
  // Not under the session's own lock: the client may wait for a thread that needs the session.
  if (changed) Tell(SiClientCode::kStreamPresenceChanged, static_cast<uint32_t>(*changed));
  return refreshed;
}

SiStreamPresence CSiTableSession::StreamPresence() const { return Read(presence_); }

const EpgServiceList* CSiTableSession::GetServiceList() const { return Read(open_) ? &list_ : nullptr; }

const EpgTsInfo* CSiTableSession::GetTransportStream() const {
  const CAutoLock lock(lock_);
  return list_.transport_stream ? &*list_.transport_stream : nullptr;
}

size_t CSiTableSession::ServiceCount() const {
  const CAutoLock lock(lock_);
  return services_.size();
}

const EpgServiceInfo* CSiTableSession::GetService(size_t index) const {
  const CAutoLock lock(lock_);
  return index < services_.size() ? &services_[index]->info : nullptr;
}

std::shared_ptr<const EpgEventList> CSiTableSession::GetEvents(size_t index) const {
  const CAutoLock lock(lock_);
  // The shared_ptr is copied under the lock, so a later refresh can replace the node without
  // ending the events the caller holds.
  return index < services_.size() ? services_[index]->events : nullptr;
}

size_t CSiTableSession::GetEventCount(size_t index) const {
  const auto events = GetEvents(index);
  return events ? events->size() : 0;
}

const EpgEventInfo* CSiTableSession::GetEvent(size_t index, size_t event) const {
  const auto events = GetEvents(index);
  // The local reference ends with this call. The node in list_ keeps the event alive, so the
  // caller has to hold the lock while using the pointer.
  return events && event < events->size() ? &(*events)[event] : nullptr;
}

std::optional<Milliseconds> CSiTableSession::CheckRemoteKeyId() const {
  const CAutoLock lock(lock_);
  const EpgTsInfo* stream = GetTransportStream();
  if (stream == nullptr || stream->remote_control_key_id != 0 || !IsSameLanguage(Language(), kJapanese))
    return std::nullopt;
  return kRemoteKeyWait;
}

// Settings.

bool CSiTableSession::SetUseTot(bool use) {
  return WithParser([use](EPG_Parser& parser) { parser.Times().SetUseTot(use); });
}
bool CSiTableSession::UsesTot() const {
  return WithParser([](EPG_Parser& parser) { return parser.Times().UsesTot(); });
}

bool CSiTableSession::SetLanguage(const LanguageCode& language) {
  return WithParser([&](EPG_Parser& parser) { parser.Locale().SetLanguage(language); });
}
LanguageCode CSiTableSession::Language() const {
  return WithParser([](EPG_Parser& parser) { return parser.Locale().Language(); });
}

bool CSiTableSession::SetRegion(const LanguageCode& region) {
  return WithParser([&](EPG_Parser& parser) { parser.Locale().SetRegion(region); });
}
LanguageCode CSiTableSession::Region() const {
  return WithParser([](EPG_Parser& parser) { return parser.Locale().Region(); });
}

bool CSiTableSession::SetWaitForNit(bool wait) {
  // One parser setting stands for both ways of working: waiting goes with kByChannel, not waiting
  // with kByProgram. WaitsForNit reads it back, and says false for a closed session too.
  const EpgServiceOrder order = wait ? EpgServiceOrder::kByChannel : EpgServiceOrder::kByProgram;
  return WithParser([order](EPG_Parser& parser) { parser.Settings().service_order = order; });
}
bool CSiTableSession::WaitsForNit() const {
  return WithParser(
      [](EPG_Parser& parser) { return parser.Settings().service_order == EpgServiceOrder::kByChannel; });
}

bool CSiTableSession::SetPmtSettleTime(Milliseconds time) {
  return WithParser([time](EPG_Parser& parser) { parser.Settings().pmt_settle_time = time; });
}
Milliseconds CSiTableSession::PmtSettleTime() const {
  return WithParser([](EPG_Parser& parser) { return parser.Settings().pmt_settle_time; });
}

bool CSiTableSession::SetPmtRepetitionCount(uint32_t count) {
  return WithParser([count](EPG_Parser& parser) { parser.Settings().pmt_repetition_count = count; });
}
uint32_t CSiTableSession::PmtRepetitionCount() const {
  return WithParser([](EPG_Parser& parser) { return parser.Settings().pmt_repetition_count; });
}

void CSiTableSession::SetLocator(const TuneLocator& locator) {
  const CAutoLock lock(lock_);
  locator_ = locator;
}
std::optional<TuneLocator> CSiTableSession::Locator() const { return Read(locator_); }

// The section cache.

bool CSiTableSession::SetCacheFolder(std::u16string_view folder) {
  StopCacheReplay();
  return WithParser([&](EPG_Parser& parser) {
    cache_folder_ = folder;
    parser.SetCacheFolder(folder, false);
  });
}

std::u16string CSiTableSession::CacheFolder() const { return Read(cache_folder_); }

std::optional<std::u16string> CSiTableSession::MultiplexKey() const {
  const std::optional<uint32_t> key = WithParser(std::mem_fn(&EPG_Parser::MultiplexKey));
  // A closed session and a parser without a key both arrive here as an empty optional. With
  // original network 1 and stream 2 the key is 1 * 65536 + 2, written as 65538.
  return key ? std::optional(Format(u"%lu", *key)) : std::nullopt;
}

ModuleResult CSiTableSession::SaveCache() {
  // Preset because the lambda doesn't run on a closed session. Returning the result through
  // WithParser would give ModuleResult{} there instead of this error.
  ModuleResult result = ZVMP_E_INVALIDARG;
  WithParser([&](EPG_Parser& parser) { result = parser.SaveCache(); });
  return result;
}

bool CSiTableSession::SelectMultiplex(std::u16string_view key) {
  return WithParser([&](EPG_Parser& parser) {
    const std::optional<int32_t> given = TakeDecimal(key);
    // Without a number in the key the parser's present multiplex is taken, or 0 if it has none.
    const uint32_t number = given ? static_cast<uint32_t>(*given) : parser.MultiplexKey().value_or(0);
    return parser.StartCacheReplay(number, shared_from_this()) == ZVMP_OK;
  });
}

bool CSiTableSession::StopCacheReplay() {
  std::unique_lock lock(lock_);
  // In the callback the lock is held further up, where the replay would wait for it for ever.
  if (parser_ && !InCallback()) {
    // parser_ can be used without the lock because Open sets it once and nothing resets it. The
    // lock is taken again to read replay_complete_, which the replay may have changed meanwhile.
    lock.unlock();
    parser_->StopCacheReplay();
    lock.lock();
  }
  return replay_complete_;
}

ModuleResult CSiTableSession::ReadCachedSection(uint32_t service_key, uint32_t& section_number,
                                                Bytes& section) const {
  ModuleResult result = ZVMP_E_INVALIDARG;
  section.clear();
  WithParser([&](EPG_Parser& parser) {
    // The cast drops the upper half of the key: 0x00120345 asks for 0x0345.
    result = parser.ReadCachedSection(static_cast<uint16_t>(service_key), section_number, section);
  });
  return result;
}

}  // namespace zvmp::si
