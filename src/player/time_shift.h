// Pausing and rewinding a live broadcast. The control stores it; the player keeps the state and the engine in step.
#pragma once

#include "player/engine_bridge.h"

namespace zvmp {

class TimeShift final : public PlayerPart<ITimeShift> {
 public:
  TimeShift(PlayerCore& core, EngineBridge& bridge) : PlayerPart(core), bridge_(bridge) {}

  HRESULT StartTimeShift(uint32_t flags) override;
  HRESULT StopTimeShift() override { return Stop(PlayerCore::IfBusy::kRefuse); }
  HRESULT GetTimeShiftDuration(SYSTEMTIME* time, int32_t* milliseconds) override;
  HRESULT GetTimeShiftPosition(SYSTEMTIME* time, int32_t* milliseconds) override;
  HRESULT SeekTimeShift(const SYSTEMTIME* time, int32_t milliseconds) override;

  HRESULT Stop(PlayerCore::IfBusy if_busy);
  HRESULT PauseLive();
  HRESULT ResumeLive();

 private:
  EngineBridge& bridge_;
};

}  // namespace zvmp
