// The scans of one session.
#pragma once

#include "source/tuner/running_tuner.h"
#include "source/tuner/scan_plan.h"

namespace zvmp::source {

/// Hands a scan to a tuner that can run it, and otherwise runs it on a thread. Any operation may be called from the
/// scan callback.
class Scanner {
 public:
  /// The driver is given `from_driver`, which must lead to `Report` for as long as this object lives.
  Scanner(RunningTuner& tuner, TunerScanCallback from_driver) : tuner_(tuner), from_driver_(from_driver) {}

  /// Ends the scan before it. The thread holds `owner`, which keeps this object alive.
  TunerResult Start(const TuneParameters& parameters, uintptr_t argument, std::shared_ptr<void> owner);
  TunerResult Stop(bool wait);
  /// Ends the scan, and refuses new ones. Called from the scan callback, it is that scan's last report.
  void Close();

  void Report(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) const {
    outlet_.Call(event, result, info);
  }

  uint32_t Attempts() const { return attempts_; }
  /// How often a frequency is tried before it counts as empty.
  void SetAttempts(uint32_t attempts) { attempts_ = attempts; }

 private:
  struct Scan {
    Scan(const TuneParameters& parameters, TunerStandard standard) : plan(parameters, standard) {}

    ScanPlan plan;
    std::atomic<uint32_t> running = 1;
    uint32_t found = 0;
  };

  bool TunerScans() const;
  TunerResult StartInTuner(TuneParameters parameters, uintptr_t argument);
  TunerResult StopInTuner();
  void StopThread(bool wait);

  void Run(Scan& scan);
  void TryRequest(Scan& scan, const TuneRequest& request);
  void Report(const Scan& scan, TunerScanEvent event, TunerResult result, const void* detail) const;

  RunningTuner& tuner_;
  const TunerScanCallback from_driver_;
  Outlet<TunerScanCallback> outlet_;
  std::atomic<uint32_t> attempts_ = 1;
  std::atomic<bool> started_in_tuner_ = false;

  std::mutex mutex_;
  std::shared_ptr<Scan> scan_;
  bool closed_ = false;
  platform::Thread thread_;
};

}  // namespace zvmp::source
