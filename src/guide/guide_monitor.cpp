/*
 * Each tick looks up the current service's present program, tells the sinks about it when it is
 * new, has it checked against the filter and asks for a guide refresh when one is pending. The
 * current service and program change under one mutex, and a tick works on references copied out of
 * it, so sinks and the check run unlocked. Setters leave their values and flags behind for a later
 * tick to pick up.
 */
#include "guide/guide_monitor.h"

#include "guide/enumerator.h"

namespace zvmp {
namespace {

bool IsOnAir(ITVProgram& program) {
  for (uint32_t i = 0; const auto schedule = ComPtr<ITVSchedule>::Adopt(program.GetSchedule(i)); ++i) {
    if (ValueOf(*schedule, &ITVSchedule::GetState) == kSchedulePresent) return true;
  }
  return false;
}

}  // namespace

void GuideMonitor::SetCurrentService(ITVService* service) {
  const std::lock_guard lock(current_mutex_);
  // Dropping the program makes the next tick search again and report its find as new, even when
  // the same service is set twice.
  program_.Reset();
  service_ = service;
}

void GuideMonitor::SetFilter(const ProgramFilter& filter) {
  filter_.Set(filter);
  // Raised after the filter is stored, so a tick that takes the flag reads the new filter.
  check_due_ = true;
}

void GuideMonitor::Tick(Milliseconds now, const platform::StopToken& stop) {
  const Current current = FindCurrentProgram();
  if (current.is_new) Announce(current, stop);
  if (stop.Requested()) return;
  if (current.program) {
    RunCheck(current);
  } else {
    LiftBlockOfOtherService(current);
  }
  if (!stop.Requested()) RequestRefresh(now);
}

GuideMonitor::Current GuideMonitor::FindCurrentProgram() {
  const std::lock_guard lock(current_mutex_);
  if (!service_ || (program_ && !program_->GetChanged())) return {service_, program_};
  const auto programs = ObjectOf(*service_, &ITVService::EnumPrograms);
  while (const auto program = NextItem(programs.Get())) {
    if (!IsOnAir(*program)) continue;
    program_ = program;
    return {service_, program_, true};
  }
  return {service_};
}

void GuideMonitor::Announce(const Current& current, const platform::StopToken& stop) const {
  ITVProgram& program = *current.program;
  const uint32_t number = ValueOf(*current.service, &ITVService::GetNumber);
  const bool scrambled = ValueOf(program, &ITVProgram::GetScrambled) != 0;
  sinks_.Fire(scrambled ? ZVMP_EV_PGD_ScrambledProgramChange : ZVMP_EV_PGD_ProgramChange, number,
              ValueOf(program, &ITVProgram::GetId1));

  char16_t text[kMaxPath] = {};
  uint32_t length = kMaxPath;
  if (!stop.Requested() && Succeeded(program.GetText3(text, &length))) {
    sinks_.Fire(ZVMP_EV_PGD_ProgramName, number, ToParam(text));
  }
  ProgramValues values;
  if (!stop.Requested() && Succeeded(program.GetValues(&values))) {
    sinks_.Fire(ZVMP_EV_CMD_CurrentProgramChanged, ToParam(&values));
  }
}

void GuideMonitor::RunCheck(const Current& current) {
  // Taken before the check, so that a filter which is set meanwhile gets a check of its own.
  const bool due = check_due_.exchange(false);
  if (!due && !current.is_new) return;
  const ProgramCheck check = check_.Get();
  GuideProgramInfo info;
  if (!check || Failed(current.program->GetInfo(&info))) {
    // A due check that could not run stays due for the next tick.
    if (due) check_due_ = true;
    return;
  }
  const bool blocked = check.function(info, filter_.Get(), check.context) > 0;
  blocked_service_.Set(blocked ? current.service : nullptr);
  sinks_.Fire(blocked ? ZVMP_EV_DTV_ProgramBlocked : ZVMP_EV_DTV_ProgramAllowed);
}

// A service without a present program gets no verdict of its own, and must not stay dark under another's.
void GuideMonitor::LiftBlockOfOtherService(const Current& current) {
  const auto blocked = blocked_service_.Get();
  // The same service keeps its block while it is between programs.
  if (!blocked || blocked == current.service) return;
  blocked_service_.Set(nullptr);
  sinks_.Fire(ZVMP_EV_DTV_ProgramAllowed);
}

void GuideMonitor::RequestRefresh(Milliseconds now) {
  // The interval is tested first, so a change that comes too early keeps its flag. With the last
  // refresh at 5000 ms and a change at 5400 ms, a tick at 6000 ms still waits and one at 6300 ms
  // fires.
  if (now - last_refresh_.Get() <= kRefreshInterval || !changed_.exchange(false)) return;
  last_refresh_.Set(now);
  sinks_.FireEnvelope(ZVMP_EV_DTV_TimeBaseChanged);
}

}  // namespace zvmp
