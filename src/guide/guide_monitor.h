// Follows the current service's present program, has it checked, and paces the refreshes of the guide.
#pragma once

#include <atomic>

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "platform/thread.h"
#include "zvmp/guide.h"

namespace zvmp {

/// The monitor's work without its thread. Sinks and the check are called with no lock held.
class GuideMonitor {
 public:
  static constexpr Milliseconds kTickInterval = 300ms;
  /// More than this lies between two requests for a refresh.
  static constexpr Milliseconds kRefreshInterval = 1000ms;

  GuideMonitor(const CEventSinkList& sinks, Milliseconds now) : sinks_(sinks), last_refresh_(now) {}

  void SetCurrentService(ITVService* service);
  ProgramCheck Check() const { return check_.Get(); }
  void SetCheck(const ProgramCheck& check) { check_.Set(check); }
  ProgramFilter Filter() const { return filter_.Get(); }
  void SetFilter(const ProgramFilter& filter);
  void NoteChange() { changed_ = true; }

  /// A sink may stop the monitor and destroy the check's context, so a tick ends as soon as `stop` is requested.
  void Tick(Milliseconds now, const platform::StopToken& stop);

 private:
  struct Current {
    ComPtr<ITVService> service;
    ComPtr<ITVProgram> program;  // Null when nothing is on the air.
    bool is_new = false;
  };

  Current FindCurrentProgram();
  void Announce(const Current& current, const platform::StopToken& stop) const;
  void RunCheck(const Current& current);
  void LiftBlockOfOtherService(const Current& current);
  void RequestRefresh(Milliseconds now);

  const CEventSinkList& sinks_;

  std::mutex current_mutex_;
  ComPtr<ITVService> service_;
  ComPtr<ITVProgram> program_;

  Shared<ProgramCheck> check_;
  Shared<ProgramFilter> filter_;
  std::atomic<bool> check_due_ = true;
  Shared<ComPtr<ITVService>> blocked_service_;  // That of the last verdict, if it blocked.

  std::atomic<bool> changed_ = false;
  Shared<Milliseconds> last_refresh_;
};

}  // namespace zvmp
