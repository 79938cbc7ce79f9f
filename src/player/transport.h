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
  /// The host's Stop: it cuts short a move of the source that the operation in progress makes, before it waits for
  /// that operation.
  HRESULT Stop() {
    const Position::StopScope stopping(position_);
    return StopInTurn();
  }
  /// A stop that the player posted to itself, as at the end of play, waits its turn: a Play that the host made
  /// meanwhile moves the source as it would otherwise.
  HRESULT StopInTurn() { return Run(ZVMP_UOP_STOP, &Transport::OnStop); }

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
