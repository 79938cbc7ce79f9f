#include "player/transport.h"

namespace zvmp {

HRESULT Transport::Run(uint32_t operation, HRESULT (Transport::*action)(const OpenSource&)) {
  return core_.UserOperation(
      operation, [this, action](OpenSource& source) { return (this->*action)(source); },
      PlayerCore::IfBusy::kPutOff);
}

HRESULT Transport::OnPlay(const OpenSource& source) {
  core_.outputs.Apply();
  const PlayerState state = core_.state.State();
  if (state == kPlayerPaused) {
    trick_play_.SetPlaySpeed(kNormalSpeed, true);
    return Resume();
  }

  const HRESULT started = state == kPlayerPlaying ? core_.engine.Resume() : StartFromTheBeginning(source);
  if (Failed(started)) return started;
  trick_play_.SetPlaySpeed(kNormalSpeed, true);
  core_.SetState(source, kPlayerPlaying);

  if (source.IsLive()) {
    core_.UpdateMonitorService(source);
  } else {
    core_.monitor.Update();
  }
  if (core_.IsOpen(source)) source.control->PollStatus(true);
  return S_OK;
}

HRESULT Transport::StartFromTheBeginning(const OpenSource& source) {
  core_.stream_loss = PlayerCore::StreamLoss::kNone;
  core_.sinks.Fire(ZVMP_EV_ENG_PlayStarting);
  // A source that cannot be rewound is tuned again.
  if (position_.Rewind() == E_ACCESSDENIED) core_.sinks.Fire(ZVMP_EV_TUNER_SelectService);
  if (source.IsClosing()) return E_FAIL;
  if (const HRESULT opened = bridge_.OpenEngine(source); Failed(opened)) return opened;
  if (const HRESULT started = bridge_.EnginePlay(source); Failed(started)) return started;
  return core_.sinks.Fire(ZVMP_EV_ENG_PlayStarted);
}

HRESULT Transport::OnPause(const OpenSource& source) {
  const PlayerState state = core_.state.State();
  if (state <= kPlayerStopped) core_.outputs.Apply();
  // An engine that is open is kept: its counters and first-frame reports start again, and the subtitle selection
  // is applied anew.
  if (const HRESULT opened = bridge_.OpenEngine(source); Failed(opened)) return opened;
  if (Failed(core_.engine.Pause())) return E_FAIL;
  if (state == kPlayerTimeShift) return time_shift_.PauseLive();
  core_.SetState(source, kPlayerPaused);
  return S_OK;
}

HRESULT Transport::OnResume(const OpenSource& source) {
  if (Failed(trick_play_.ApplyPlaySpeed(core_.speed > 0))) return E_FAIL;
  if (core_.state.State() == kPlayerTimeShiftPaused) return time_shift_.ResumeLive();
  core_.SetState(source, kPlayerPlaying);
  return S_OK;
}

HRESULT Transport::OnStop(const OpenSource& source) {
  core_.monitor.Update();
  bridge_.CloseEngine(EngineBridge::kIfPluginAgrees);
  // A loss that the engine was still playing out is not reported after a Stop. One that it has played out stays, so
  // that no later end of the engine's is taken for that of the medium.
  auto loss = PlayerCore::StreamLoss::kPlayingOut;
  core_.stream_loss.compare_exchange_strong(loss, PlayerCore::StreamLoss::kNone);
  core_.SetState(source, kPlayerStopped);
  snapshots_.ServeKeptPicture();
  snapshots_.FailPending();
  return S_OK;
}

}  // namespace zvmp
