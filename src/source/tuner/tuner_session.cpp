/*
 * Carries out what one client asks of a tuner that it may share with others, passing each request
 * to the tuner's feed, filters, client list or driver, or to the session's own scanner. A
 * process-wide register maps ids to weak pointers; driver callbacks bring back the id as their
 * context and look the session up there, so a late call for a destroyed session finds nothing.
 * Adding PIDs, switching the data on and lending callbacks run under the change lock, which lets
 * `Close` refuse new ones and then undo the rest.
 */
#include "source/tuner/tuner_session.h"

#include "platform/across_forks.h"
#include "platform/text.h"

namespace zvmp::source {
namespace {

// Everything in the record ahead of `capabilities`, which `kNameAndPath` copies as one block. A
// member added before it changes the size that callers must pass.
constexpr size_t kNameAndPathSize = offsetof(TunerDeviceRecord, capabilities);

// The pointers are weak, so the register keeps no session alive. `last_id` is incremented before
// use: the first id is 1, and 0 stays free for `kNone`.
struct SessionRegister {
  auto ForkLocks() { return std::tie(mutex); }
  std::mutex mutex;
  uintptr_t last_id = 0;
  std::map<TunerSessionId, std::weak_ptr<TunerSession>> sessions;
};

SessionRegister& Register() { return platform::ProcessWideAcrossForks<SessionRegister>(); }

// Compares only the member that the kind uses. Other kinds count as different even when equal, so
// `Tune` then tells the sharers.
bool IsSamePlace(const TunedPlace& a, const TunedPlace& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case LocatorKind::kFrequency: return std::ranges::equal(a.words, b.words);
    case LocatorKind::kName: return FieldText(a.name) == FieldText(b.name);
    case LocatorKind::kChannel: return a.words[0] == b.words[0];
    default: return false;
  }
}

template <typename T>
TunerResult StoreThroughFirst(const TunerProperty& property, T value) {
  return TunerProperty::Of(property.id, property.First<T>()).Answer(value);
}

}  // namespace

// The register's lock is held only to draw the id and to enter the session, not while the session
// is built and joins the clients. Until it is entered, a callback with its id finds nothing.
std::shared_ptr<TunerSession> TunerSession::Create(std::shared_ptr<RunningTuner> tuner) {
  std::unique_lock lock(Register().mutex);
  const auto id = static_cast<TunerSessionId>(++Register().last_id);
  lock.unlock();
  auto session = std::make_shared<TunerSession>(id, std::move(tuner));
  session->tuner_->Clients().Add(session->client_);
  const std::lock_guard relock(Register().mutex);
  Register().sessions[id] = session;
  return session;
}

// Null for an unknown id, and also for a session whose last reference is gone but whose destructor
// has not yet erased the entry.
std::shared_ptr<TunerSession> TunerSession::Find(TunerSessionId id) {
  const std::lock_guard lock(Register().mutex);
  const auto found = Register().sessions.find(id);
  return found != Register().sessions.end() ? found->second.lock() : nullptr;
}

TunerSession::TunerSession(TunerSessionId id, std::shared_ptr<RunningTuner> tuner)
    : id_(id), tuner_(std::move(tuner)) {}

TunerSession::~TunerSession() {
  const std::lock_guard lock(Register().mutex);
  Register().sessions.erase(id_);
}

// Setting `closed_` under the change lock means that a change has either finished, and is undone
// below, or is refused. A second caller gets `kNoDevice` from `WhileOpen` but still runs every
// step, so each step must bear repetition.
bool TunerSession::Close() {
  const bool first = WhileOpen([&] {
                       closed_ = true;
                       return TunerResult::kOk;
                     }) == TunerResult::kOk;
  // The change lock is free again here. These steps wait for callbacks, and a callback that is
  // itself adding PIDs needs that lock to finish.
  tuner_->Feed().SwitchOff(*client_);
  scanner_.Close();
  streams_.CloseAll();
  client_->events.Close();
  name_request_.Close();
  url_request_.Close();

  // The client leaves the list last, just as `Create` added it first.
  tuner_->WithdrawCallbacks(*client_);
  tuner_->Filters().RemoveAllPids(*client_);
  tuner_->Clients().Remove(*client_);
  return first;
}

// `change` runs with the lock held, so it must not wait for a callback.
template <typename Change>
TunerResult TunerSession::WhileOpen(Change change) {
  const CAutoLock lock(change_lock_);
  return closed_ ? TunerResult::kNoDevice : change();
}

// Without sharing there is no rival for control, so the outcome of the arbitration counts only for
// a shared tuner, though it is asked for either way.
TunerResult TunerSession::SetAccessMode(TunerAccessMode mode) {
  const TunerResult result = tuner_->Clients().Arbitrate(*client_, mode);
  return Driver().IsShared() ? result : TunerResult::kOk;
}

TunerResult TunerSession::SetDataCallback(TunerDataCallback callback) {
  return WhileOpen([&] {
    tuner_->Feed().SwitchOn(*client_, callback);
    return TunerResult::kOk;
  });
}

// Does without `WhileOpen`: switching off leaves `Close` nothing to undo, and this waits for the
// data callback, which may need the lock.
TunerResult TunerSession::ClearDataCallback() {
  tuner_->Feed().SwitchOff(*client_);
  return TunerResult::kOk;
}

TunedPlace TunerSession::Place() const {
  TunedPlace place;
  Driver().Get(TunerProperty::Of(TunerPropertyId::kTunedPlace, &place));
  return place;
}

TunerResult TunerSession::Tune(TuneRequest& request) {
  // Has to be read before tuning, as the driver only knows the current place.
  const TunedPlace before = Place();
  if (request.extra_kind == TuneExtraKind::kChannel && Driver().Serves(kCapAtsc | kCapAtscMh)) {
    request.frequency_hz = AtscChannelFrequencyHz(static_cast<uint32_t>(request.extra));
  }
  if (const TunerResult result = tuner_->Tune(request); result != TunerResult::kOk) return result;
  if (!IsSamePlace(before, Place())) tuner_->Clients().NotifySharers(TunerEvent::kRetuned, 0, &request);
  return TunerResult::kOk;
}

// The sharers are told before the reset, and so even when it fails; `Tune` tells them only after a
// success.
TunerResult TunerSession::Reset() {
  tuner_->Clients().NotifySharers(TunerEvent::kReset);
  return tuner_->Reset();
}

TunerResult TunerSession::GetProperty(TunerProperty& property) {
  using enum TunerPropertyId;
  switch (property.id) {
    case kTuneAttempts: property.first = scanner_.Attempts(); return TunerResult::kOk;
    case kDataCallback: property = TunerProperty::Of(kDataCallback, client_->data.Get()); return TunerResult::kOk;
    case kEventCallback:
      property = TunerProperty::Of(kEventCallback, client_->events.Get());
      return TunerResult::kOk;
    case kAccessMode: return StoreThroughFirst(property, Mode());
    case kStandard: return StoreThroughFirst(property, Driver().Standard());
    case kNameAndPath:
      // The size must match exactly; a larger buffer is refused too.
      if (property.first == 0 || property.second != kNameAndPathSize) return TunerResult::kInvalidArgument;
      std::memcpy(property.First<void>(), &Driver().Device(), kNameAndPathSize);
      return TunerResult::kOk;
    case kPidList: return GetPidList(property);
    default: return Driver().Call(&ITuner::GetProperty, &property);
  }
}

TunerResult TunerSession::GetPidList(const TunerProperty& property) const {
  if (property.first == 0 || property.second == 0) return TunerResult::kInvalidArgument;
  if (!Driver().IsRunning()) return TunerResult::kNotRunning;
  const std::vector<uint32_t> pids = tuner_->Filters().PidsOf(*client_);
  uint32_t& count = *property.Second<uint32_t>();
  // With room for 2 and 5 PIDs set, two are copied and the count stays 2; with room for 8 and 3
  // set, it becomes 3.
  count = std::min(count, static_cast<uint32_t>(pids.size()));
  std::copy_n(pids.begin(), count, property.First<uint32_t>());
  return TunerResult::kOk;
}

TunerResult TunerSession::SetProperty(const TunerProperty& property) {
  using enum TunerPropertyId;
  switch (property.id) {
    case kTuneAttempts:
      // The signed reading refuses 0 and also values such as 0xFFFFFFFF, which reads as -1.
      if (static_cast<int32_t>(property.first) < 1) return TunerResult::kInvalidArgument;
      scanner_.SetAttempts(static_cast<uint32_t>(property.first));
      return TunerResult::kOk;
    case kDataCallback: return SetDataCallback(property.AsCallback<TunerDataCallback>());
    case kEventCallback:
      client_->events.Set(property.AsCallback<TunerEventCallback>());
      return tuner_->ListenToDriver();
    case kPosition:
    case kByteOffset: return tuner_->Feed().Seek(property);
    case kPower: return SetPower(property);
    case kNameCallback: return SetNameCallback<&TunerSession::name_request_>(property);
    case kUrlCallback: return SetNameCallback<&TunerSession::url_request_>(property);
    case kHostCallback: return WhileOpen([&] { return tuner_->LendCallback(*client_, property); });
    default: return Driver().Set(property);
  }
}

// The driver gets `OnNameRequest` and the id, while the client's function stays in the outlet. The
// outlet is filled first, so a request that comes at once finds it. As the context holds only the
// id, the template argument is what leads each property's requests to its own outlet.
template <Outlet<TunerNameCallback> TunerSession::* kOutlet>
TunerResult TunerSession::SetNameCallback(const TunerProperty& property) {
  (this->*kOutlet).Set(property.AsCallback<TunerNameCallback>());
  const TunerNameCallback for_driver = {OnNameRequest<kOutlet>, Context()};
  return WhileOpen([&] { return tuner_->LendCallback(*client_, TunerProperty::Of(property.id, for_driver)); });
}

TunerResult TunerSession::SetPower(const TunerProperty& property) const {
  if (property.first == 0 || property.second != sizeof(uint32_t)) return TunerResult::kInvalidArgument;
  const bool on = *property.First<const uint32_t>() != 0;
  if (on) Driver().Call(&ITuner::Initialize);
  const TunerResult result = Driver().Set(property);
  // True when switching off succeeded or switching on failed, and both end in `Release`. On with
  // `kOk` gives true != true, so the tuner stays initialized; a failed switch-off gives false !=
  // false and leaves it so as well.
  const bool is_off = on != (result == TunerResult::kOk);
  if (is_off) Driver().Call(&ITuner::Release);
  return result;
}

TunerResult TunerSession::AddPids(std::span<const uint32_t> pids) {
  if (!Driver().IsRunning()) return TunerResult::kNotRunning;
  // A PID added after `Close` had removed the client's would stay in the filter, hence
  // `WhileOpen`; removing needs no such guard.
  return WhileOpen([&] { return tuner_->Filters().AddPids(*client_, pids); });
}

TunerResult TunerSession::RemovePids(std::span<const uint32_t> pids) {
  if (!Driver().IsRunning()) return TunerResult::kNotRunning;
  tuner_->Filters().RemovePids(*client_, pids);
  return TunerResult::kOk;
}

// The context is an id in the shape of a pointer and must not be dereferenced. The reference
// returned keeps the session alive until the callback ends.
std::shared_ptr<TunerSession> TunerSession::FromContext(void* context) {
  return Find(static_cast<TunerSessionId>(reinterpret_cast<uintptr_t>(context)));
}

void TunerSession::OnScanReport(void* context, TunerScanEvent event, TunerResult result,
                                const TunerScanInfo* info) {
  if (const auto session = FromContext(context)) session->scanner_.Report(event, result, info);
}

int32_t TunerSession::OnDatagram(void* context, const IpStreamRequest* request, uint32_t port, uint32_t form,
                                 const uint8_t* data, uint32_t size) {
  const auto session = FromContext(context);
  if (!session || request == nullptr || data == nullptr) return 0;
  return session->streams_.Deliver(*request, port, form, {data, size});
}

template <Outlet<TunerNameCallback> TunerSession::* kOutlet>
int32_t TunerSession::OnNameRequest(void* context, char16_t* buffer, uint32_t characters) {
  const auto session = FromContext(context);
  return session ? ((*session).*kOutlet).Call(buffer, characters) : 0;
}

}  // namespace zvmp::source
