/*
 * Keeps the play speed as a signed number, whose sign is the direction, and picks the engine
 * command that brings it about. SetPlaySpeed checks and stores a speed; ApplyPlaySpeed turns the
 * stored one into normal play, rate play or a scan, by the threshold of its direction. Outside the
 * playing state a speed is only stored, and Transport applies it on resuming.
 */
#include "player/trick_play.h"

#include <cstdlib>

namespace zvmp {

HRESULT TrickPlay::Scan(uint32_t operation, uint32_t speed, bool forward) {
  return core_.UserOperation(operation, [=, this](OpenSource&) { return SetPlaySpeed(speed, forward); });
}

HRESULT TrickPlay::StepFrame() {
  return core_.UserOperation(ZVMP_UOP_STEPFRAME, [this](OpenSource&) { return core_.engine.ShowNextFrame(); });
}

HRESULT TrickPlay::SetPlaySpeed(uint32_t magnitude, bool forward) {
  if (!core_.engine.Exists()) return E_POINTER;
  // The upper limit keeps the cast and the negation below within int32_t.
  if (magnitude == 0 || magnitude > INT32_MAX) return E_INVALIDARG;
  const int32_t speed = forward ? static_cast<int32_t>(magnitude) : -static_cast<int32_t>(magnitude);
  // Backward at normal magnitude is negative, so it differs from kNormalSpeed and sets the rate
  // too.
  if (speed != kNormalSpeed && Failed(core_.engine.Set(EngineConfig::kRate, magnitude))) return E_FAIL;

  // Stored before it is applied, because ApplyPlaySpeed reads it from here. A failure puts the old
  // speed back.
  const int32_t before = core_.speed.exchange(speed);
  if (core_.state.State() == kPlayerPlaying && Failed(ApplyPlaySpeed(forward))) {
    core_.speed = before;
    return E_FAIL;
  }
  core_.sinks.Fire(ZVMP_EV_PLAYER_SpeedChanged, static_cast<uintptr_t>(speed));
  // While playing, the mask has Play only at another speed than normal, so it depends on the speed
  // just set.
  core_.state.Refresh();
  return S_OK;
}

HRESULT TrickPlay::ApplyPlaySpeed(bool forward) {
  const Engine& engine = core_.engine;
  const int32_t speed = core_.speed;
  // A call for the other direction becomes 0, which does nothing: with a speed of 4, a new
  // backward threshold leaves the engine alone.
  const uint32_t in_direction = (speed > 0) == forward ? static_cast<uint32_t>(std::abs(speed)) : 0;
  switch (ChooseSpeedAction(in_direction, Threshold(forward), forward)) {
    case SpeedAction::kRatePlay: return engine.FastForward();
    case SpeedAction::kScan: return engine.FastScan(forward);
    case SpeedAction::kNormalPlay: return engine.Play();
    case SpeedAction::kNothing:
    case SpeedAction::kAlreadySo: return S_OK;
  }
  return S_OK;
}

TrickPlay::SpeedAction TrickPlay::ChooseSpeedAction(uint32_t speed, uint32_t threshold, bool forward) const {
  const auto state = core_.engine.State();
  if (speed == 0 || !state) return SpeedAction::kNothing;
  if (forward && speed == kNormalSpeed)
    return state == EngineState::kPlaying ? SpeedAction::kAlreadySo : SpeedAction::kNormalPlay;
  // The engine can go backward only by scanning.
  const bool scans = !forward || speed > threshold;
  // The inequality is true when the directions agree. A changed rate needs no command here, since
  // SetPlaySpeed has already set it.
  if (state == (scans ? EngineState::kFastScan : EngineState::kFastForward) && EngineRunsBackward() != forward)
    return SpeedAction::kAlreadySo;
  return scans ? SpeedAction::kScan : SpeedAction::kRatePlay;
}

// The threshold is stored even when there is no engine, and counts for later speeds.
HRESULT TrickPlay::SetThreshold(bool forward, uint32_t threshold) {
  (forward ? forward_threshold_ : backward_threshold_) = threshold;
  if (!core_.engine.Exists()) return E_POINTER;
  // Applying a speed starts the engine, which a paused or stopped player must not do behind its own back.
  return core_.state.State() == kPlayerPlaying ? ApplyPlaySpeed(forward) : S_OK;
}

HRESULT TrickPlay::GetPlaySpeed(int32_t* speed) const {
  *speed = 0;
  if (!core_.engine.Exists()) return E_POINTER;
  const auto state = core_.engine.State();
  if (!state) return E_FAIL;
  switch (*state) {
    case EngineState::kStopped:
    case EngineState::kPaused: return S_FALSE;
    case EngineState::kPlaying: *speed = kNormalSpeed; return S_OK;
    case EngineState::kFastForward:
    case EngineState::kFastScan: {
      // The rate is a magnitude, and the direction gives the sign. Backward at 2, 0 - 2 wraps to
      // 4294967294, which the cast turns into -2.
      const auto rate = core_.engine.Get<uint32_t>(EngineConfig::kRate);
      if (!rate) return E_FAIL;
      *speed = static_cast<int32_t>(EngineRunsBackward() ? 0 - *rate : *rate);
      return S_OK;
    }
    default: return S_OK;
  }
}

bool TrickPlay::EngineRunsBackward() const {
  // No answer counts as forward.
  return core_.engine.Get<int32_t>(EngineConfig::kDirection).value_or(0) < 0;
}

}  // namespace zvmp
