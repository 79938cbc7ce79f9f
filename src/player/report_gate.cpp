/*
 * Books each thread on its way in and out of a report under one mutex, which is not held while the
 * report runs, so that a sink may shut the gate from inside.
 */
#include "player/report_gate.h"

#include <algorithm>

#include "platform/thread.h"

namespace zvmp {

void ReportGate::Pass(const std::function<void()>& report) {
  const uintptr_t self = platform::CurrentThreadId();
  {
    const std::lock_guard lock(mutex_);
    if (shut_ && std::ranges::find(still_heard_, self) == still_heard_.end()) return;
    reporting_.push_back(self);
  }
  // A destructor, so that a report that throws is booked out too. It erases one entry only, as a
  // thread that reports from within a report has two.
  struct Leaving {
    ~Leaving() {
      const std::lock_guard lock(gate.mutex_);
      gate.reporting_.erase(std::ranges::find(gate.reporting_, self));
      gate.passed_.notify_all();
    }
    ReportGate& gate;
    uintptr_t self;
  } leaving{*this, self};
  report();
}

void ReportGate::Shut() {
  const uintptr_t self = platform::CurrentThreadId();
  std::unique_lock lock(mutex_);
  shut_ = true;
  if (std::ranges::find(reporting_, self) != reporting_.end()) {
    if (std::ranges::find(still_heard_, self) == still_heard_.end()) still_heard_.push_back(self);
    return;
  }
  still_heard_.clear();
  passed_.wait(lock, [&] { return reporting_.empty(); });
}

}  // namespace zvmp
