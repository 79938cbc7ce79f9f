// Play, pause, resume and stop.
#pragma once

#include "player/position.h"
#include "player/snapshots.h"
#include "player/time_shift.h"
#include "player/trick_play.h"

namespace zvmp {

/// Each operation is put off when its caller cannot wait for a turn.
class Transport {
 public:
  Transport(PlayerCore& core, EngineBridge& bridge, TrickPlay& trick_play, Position& position,
            TimeShift& time_shift, Snapshots& snapshots)
      : core_(core),
        bridge_(bridge),
        trick_play_(trick_play),
        position_(position),
        time_shift_(time_shift),
        snapshots_(snapshots) {}

  HRESULT Play() { return Run(ZVMP_UOP_PLAY, &Transport::OnPlay); }
  HRESULT Pause() { return Run(ZVMP_UOP_PAUSE, &Transport::OnPause); }
  HRESULT Resume() { return Run(ZVMP_UOP_RESUME, &Transport::OnResume); }
  HRESULT Stop() {
    // Before the wait for the operation in progress, which may be moving the source.
    const Position::StopScope stopping(position_);
    return Run(ZVMP_UOP_STOP, &Transport::OnStop);
  }

 private:
  HRESULT Run(uint32_t operation, HRESULT (Transport::*action)(const OpenSource&));

  HRESULT OnPlay(const OpenSource& source);
  HRESULT OnPause(const OpenSource& source);
  HRESULT OnResume(const OpenSource& source);
  HRESULT OnStop(const OpenSource& source);
  HRESULT StartFromTheBeginning(const OpenSource& source);

  PlayerCore& core_;
  EngineBridge& bridge_;
  TrickPlay& trick_play_;
  Position& position_;
  TimeShift& time_shift_;
  Snapshots& snapshots_;
};

}  // namespace zvmp
