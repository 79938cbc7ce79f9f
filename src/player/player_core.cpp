#include "player/player_core.h"

#include "framework/disk_call.h"
#include "guide/values.h"

namespace zvmp {
namespace {

// What the status monitor reports, which the host is told counting from 0.
constexpr uint32_t kQualityGood = 1;
constexpr uint32_t kQualityLost = 3;

}  // namespace

PlayerCore::PlayerCore(IUnknown& player)
    : player(player), state(sinks, [this](int32_t for_state) { return GetUOPsForState(for_state); }) {
  monitor.LoadStatusMonitor(StatusMonitorCallback, this);
}

PlayerCore::~PlayerCore() { monitor.Unload(); }

HRESULT PlayerCore::InTurn(const Action& action, IfBusy if_busy, bool outlasts_close) {
  return Guarded([&] {
    // A sink may close the player and let go of it.
    const ComPtr<IUnknown> alive = &player;
    const Turnstile::Turn turn(turnstile, turnstile.PresentCaller(notifier.IsCurrentThread()), outlasts_close);
    if (turn.Result() == Turnstile::Verdict::kEntered) {
      // All that the operation waits for on the disk, and for writers that it may let go, ends within one patience;
      // an Open's or a Close's within their own, longer one, also when it was put off to a thread that holds none
      // of the caller's.
      const platform::CallDeadline deadline(outlasts_close ? kClosePatience : kDiskPatience);
      return action();
    }
    const bool put_off = turn.Result() == Turnstile::Verdict::kBusy && if_busy == IfBusy::kPutOff &&
                         notifier.PostTask([this, alive, action, outlasts_close] {
                           InTurn(action, IfBusy::kRefuse, outlasts_close);
                         });
    return put_off ? S_OK : E_ACCESSDENIED;
  });
}

HRESULT PlayerCore::UserOperation(uint32_t operation, const SourceAction& action, IfBusy if_busy) {
  return Guarded([&] { return InTurn([this, operation, action] { return Gate(operation, action); }, if_busy); });
}

HRESULT PlayerCore::Gate(uint32_t operation, const SourceAction& action) {
  state.Refresh();
  const PlayerState present = state.State();
  if (IsStateReached(present, operation, speed == kNormalSpeed)) return S_FALSE;
  const auto source = Source();
  if (source && (state.Mask() & operation)) return action(*source);
  notifier.Post(ZVMP_EV_PLAYER_OperationRefused, operation, static_cast<uintptr_t>(present));
  return E_ACCESSDENIED;
}

uint32_t PlayerCore::SourceType() const {
  const auto source = Source();
  return source ? source->type : 0;
}

void PlayerCore::SetState(const OpenSource& source, PlayerState next) {
  if (IsOpen(source)) state.SetState(next);
}

uint32_t PlayerCore::GetUOPsForState(int32_t for_state) const {
  Circumstances circumstances = {.has_video = has_video, .at_normal_speed = speed == kNormalSpeed};
  const auto source = Source();
  if (source) {
    circumstances.source_type = source->type;
    circumstances.can_take_snapshot = (snapshot_available || kept_picture.Has()) && !snapshot_writer.IsBusy() &&
                                      (!source->IsStored() || customization.AllowsSnapshot());
  }
  const uint32_t mask = AllowedOperations(for_state, circumstances);
  // The guide is asked only where its answer counts.
  if (!(mask & ZVMP_UOP_PLAY) || !source || !source->IsLive()) return mask;
  return source->HasServices() ? mask : mask & ~ZVMP_UOP_PLAY;
}

void PlayerCore::EndStreamForEngine() const {
  if (const auto source = Source()) {
    source->control->TunerEventSink().OnEvent(source->ControlCookie(), ZVMP_EV_TUNER_EndOfStream, 0, 0);
  }
}

void PlayerCore::UpdateMonitorService(const OpenSource& source) const {
  const auto service = monitor.Get() != nullptr && source.IsLive() ? source.CurrentService() : nullptr;
  if (!service) return;
  // Each of the two kinds has a second type number, just above its first.
  switch (ValueOf(*service, &ITVService::GetServiceType)) {
    case kServiceTypeTv:
    case kServiceTypeTv + 1: monitor.Get()->SetServiceClass(MonitorServiceClass::kTelevision); break;
    case kServiceTypeRadio:
    case kServiceTypeRadio + 1: monitor.Get()->SetServiceClass(MonitorServiceClass::kRadio); break;
    default: break;
  }
}

HRESULT PlayerCore::StatusMonitorCallback(void* context, uint32_t code, const uint32_t* data) {
  if (context == nullptr) return E_POINTER;
  if (code != kMonitorQuality) return S_OK;
  if (data == nullptr) return E_INVALIDARG;
  const uint32_t quality = *data >= kQualityGood && *data <= kQualityLost ? *data : kQualityGood;
  const uint32_t level = quality - kQualityGood;
  return Guarded([&core = *static_cast<PlayerCore*>(context), quality, level] {
    if (const auto source = core.Source()) source->control->PollStatus(true);
    core.sinks.Fire(ZVMP_EV_DTV_SignalQuality, level);
    if (quality == kQualityLost) core.sinks.Fire(ZVMP_EV_TUNER_MonitorAlarm, level);
    return S_OK;
  });
}

}  // namespace zvmp
