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
  /// No report runs after this returns; one in progress is waited for. From inside a report it changes nothing:
  /// that sink is closing the player on the writer's thread, which cannot be waited for, and the writer is heard
  /// until a Close from elsewhere has waited for it.
  void Shut();

 private:
  std::mutex mutex_;
  std::condition_variable passed_;
  bool shut_ = false;
  std::vector<uintptr_t> reporting_;  // The threads in a report.
};

}  // namespace zvmp
