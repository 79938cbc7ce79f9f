// Keeps what a writer reports late from reaching a host that has closed.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace zvmp {

/// One for each opening of a player. A writer that was left in the file system holds its own reference, and
/// passes each report through it.
class ReportGate {
 public:
  /// Runs `report` unless the gate is shut.
  void Pass(const std::function<void()>& report);
  /// No report runs after this returns; one in progress is waited for. From inside a report nothing is waited for:
  /// that sink is closing the player on a writer's thread, which cannot wait for itself, and only that thread is
  /// still heard, until a Close from elsewhere has waited for it. Every other writer is shut out at once.
  void Shut();

 private:
  std::mutex mutex_;
  std::condition_variable passed_;
  bool shut_ = false;
  std::vector<uintptr_t> reporting_;    // The threads in a report.
  std::vector<uintptr_t> still_heard_;  // Those that shut the gate from inside a report.
};

}  // namespace zvmp
