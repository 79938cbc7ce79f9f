// The speed and direction of play.
#pragma once

#include "player/player_core.h"

namespace zvmp {

class TrickPlay final : public PlayerPart<ITrickPlay> {
 public:
  explicit TrickPlay(PlayerCore& core) : PlayerPart(core) {}

  HRESULT ForwardScan(uint32_t speed) override { return Scan(ZVMP_UOP_FORWARDSCAN, speed, true); }
  HRESULT BackwardScan(uint32_t speed) override { return Scan(ZVMP_UOP_BACKWARDSCAN, speed, false); }
  HRESULT StepFrame() override;

  /// These three are called in a turn. The first keeps the speed for later unless the player is playing; the second
  /// makes the engine run at the kept speed, if that has the given direction.
  HRESULT SetPlaySpeed(uint32_t magnitude, bool forward);
  HRESULT ApplyPlaySpeed(bool forward);
  HRESULT SetThreshold(bool forward, uint32_t threshold);

  uint32_t Threshold(bool forward) const { return forward ? forward_threshold_ : backward_threshold_; }
  /// The engine's signed speed; 0 and S_FALSE when it stands still.
  HRESULT GetPlaySpeed(int32_t* speed) const;

 private:
  enum class SpeedAction { kNothing, kRatePlay, kScan, kNormalPlay, kAlreadySo };

  HRESULT Scan(uint32_t operation, uint32_t speed, bool forward);
  /// `speed` is 0 when the kept speed has the other direction.
  SpeedAction ChooseSpeedAction(uint32_t speed, uint32_t threshold, bool forward) const;
  bool EngineRunsBackward() const;

  /// Above it the engine shows key frames only. It can go backward in no other way, whatever that threshold is.
  std::atomic<uint32_t> forward_threshold_ = kNormalSpeed + 1;
  std::atomic<uint32_t> backward_threshold_ = 0;
};

}  // namespace zvmp
