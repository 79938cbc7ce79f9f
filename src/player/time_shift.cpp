/*
 * Passes time-shift requests to the open source's control and brings the player's state in line.
 * The control acts first, and its failure leaves the state alone. Starting, stopping, pausing and
 * resuming run as user operations; a seek only takes its turn, and the two queries read the source
 * directly.
 */
#include "player/time_shift.h"

namespace zvmp {

HRESULT TimeShift::StartTimeShift(uint32_t flags) {
  return core_.UserOperation(ZVMP_UOP_TIMESHIFT, [=, this](OpenSource& source) {
    const HRESULT result = source.control->StartTimeShift(flags);
    if (Succeeded(result))
      core_.SetState(source, flags & kTimeShiftStartPaused ? kPlayerTimeShiftPaused : kPlayerTimeShift);
    return result;
  });
}

HRESULT TimeShift::Stop(PlayerCore::IfBusy if_busy) {
  const auto stop = [this](OpenSource& source) {
    if (const HRESULT stopped = source.control->StopTimeShift(); Failed(stopped)) return stopped;
    // The control has stopped shifting by now, so the state becomes playing even if the restart
    // fails; the caller still gets that failure.
    const HRESULT result = bridge_.Restart(source);
    core_.UpdateMonitorService(source);
    core_.SetState(source, kPlayerPlaying);
    return result;
  };
  return core_.UserOperation(ZVMP_UOP_TIMESHIFT_STOP, stop, if_busy);
}

HRESULT TimeShift::GetTimeShiftDuration(SYSTEMTIME* time, int32_t* milliseconds) {
  const auto source = core_.Source();
  return source ? source->control->GetTimeShiftDuration(time, milliseconds) : E_FAIL;
}

HRESULT TimeShift::GetTimeShiftPosition(SYSTEMTIME* time, int32_t* milliseconds) {
  const auto source = core_.Source();
  return source ? source->control->GetTimeShiftPosition(time, milliseconds) : E_FAIL;
}

HRESULT TimeShift::SeekTimeShift(const SYSTEMTIME* time, int32_t milliseconds) {
  return core_.InTurn([=, this] {
    const auto source = core_.Source();
    const HRESULT result = source ? source->control->SeekTimeShift(time, milliseconds) : E_FAIL;
    // The engine restarts only once the control has accepted the position. The state stays as it
    // is.
    return Succeeded(result) ? bridge_.Restart(*source) : result;
  });
}

HRESULT TimeShift::PauseLive() {
  // Transport calls this from within its own pause operation, after pausing the engine, so
  // UserOperation must admit a nested call.
  return core_.UserOperation(ZVMP_UOP_PAUSE, [this](OpenSource& source) {
    const HRESULT result = source.control->PauseLive();
    if (Failed(result)) return result;
    core_.monitor.Update();
    core_.SetState(source, kPlayerTimeShiftPaused);
    return result;
  });
}

HRESULT TimeShift::ResumeLive() {
  // Also nested in Transport's operation, which has applied the play speed to the engine
  // beforehand.
  return core_.UserOperation(ZVMP_UOP_RESUME, [this](OpenSource& source) {
    const HRESULT result = source.control->ResumeLive();
    if (Failed(result)) return result;
    core_.UpdateMonitorService(source);
    core_.SetState(source, kPlayerTimeShift);
    return result;
  });
}

}  // namespace zvmp
