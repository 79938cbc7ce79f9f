#include "source/tuner/scanner.h"

#include <utility>

namespace zvmp::source {

bool Scanner::TunerScans() const {
  return (tuner_.Driver().Features().flags & TunerFeatures::OwnScanFlag(tuner_.Driver().Standard())) != 0;
}

TunerResult Scanner::Start(const TuneParameters& parameters, uintptr_t argument, std::shared_ptr<void> owner) {
  if (TunerScans()) return StartInTuner(parameters, argument);
  StopThread(true);
  tuner_.Clients().NotifySharers(TunerEvent::kReset);
  tuner_.Reset();

  const bool by_name = (tuner_.Driver().Features().flags & TunerFeatures::kSearchesByName) != 0;
  if (parameters.kind == TuneParameters::kName && !by_name) return TunerResult::kUnsupported;
  const auto scan =
      std::make_shared<Scan>(by_name ? TuneParameters{TuneParameters::kName, parameters.callback, {}} : parameters,
                             tuner_.Driver().Standard());

  const std::lock_guard lock(mutex_);
  if (closed_) return TunerResult::kNoDevice;
  const auto body = [this, scan, owner = std::move(owner)](platform::StopToken&) { Run(*scan); };
  if (!thread_.Start("zv-tuner-scan", body)) return TunerResult::kFailed;
  scan_ = scan;
  return TunerResult::kOk;
}

TunerResult Scanner::Stop(bool wait) {
  if (TunerScans()) return StopInTuner();
  StopThread(wait);
  return TunerResult::kOk;
}

void Scanner::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  if (started_in_tuner_) StopInTuner();
  StopThread(true);
  outlet_.Close();
}

TunerResult Scanner::StartInTuner(TuneParameters parameters, uintptr_t argument) {
  outlet_.Set(std::exchange(parameters.callback, from_driver_));
  started_in_tuner_ = true;
  const WaitScope waiting;
  return tuner_.Driver().Call(&ITuner::Tune, &parameters, argument, 0u);
}

TunerResult Scanner::StopInTuner() {
  const WaitScope waiting;
  const TunerResult result = tuner_.Driver().Call(&ITuner::StopTune, 0u);
  started_in_tuner_ = false;
  return result;
}

void Scanner::StopThread(bool wait) {
  {
    const std::lock_guard lock(mutex_);
    if (scan_) scan_->running = 0;
    thread_.RequestStop();
  }
  if (!wait) return;
  const WaitScope waiting;
  thread_.JoinStopped();
}

void Scanner::Run(Scan& scan) {
  // A scan that was started from the callback of the one before lets that end first.
  thread_.JoinStopped();
  outlet_.Set(scan.plan.Parameters().callback);
  const DriverLink& driver = tuner_.Driver();
  if (driver.IsShared()) driver.Call(&ITuner::BeginScan);
  Report(TunerScanEvent::kStarted, TunerResult::kOk, nullptr);
  tuner_.Clients().NotifySharers(TunerEvent::kScanStarted);

  for (auto request = scan.plan.Next(); request && scan.running; request = scan.plan.Next()) {
    TryRequest(scan, *request);
  }

  const bool stopped = !scan.running;
  if (stopped) tuner_.Reset();
  Report(scan, stopped ? TunerScanEvent::kStopped : TunerScanEvent::kComplete, TunerResult::kOk, &scan.found);
  tuner_.Clients().NotifySharers(TunerEvent::kScanEnded,
                                 static_cast<uint32_t>(stopped ? TunerResult::kStopped : TunerResult::kOk));
  if (driver.IsShared()) driver.Call(&ITuner::EndScan);
}

void Scanner::TryRequest(Scan& scan, const TuneRequest& request) {
  bool locked = false;
  for (uint32_t attempt = 0; attempt < attempts_ && !locked; ++attempt) {
    if (!scan.running) return;
    locked = tuner_.Tune(request) == TunerResult::kOk;
  }
  if (!locked) return Report(scan, TunerScanEvent::kStep, TunerResult::kNotRunning, &request);
  tuner_.Clients().NotifySharers(TunerEvent::kScanLocked, 0, &request);
  Report(scan, TunerScanEvent::kStep, TunerResult::kOk, &request);
  tuner_.Clients().NotifySharers(TunerEvent::kScanStepDone, 0, &request);
  tuner_.Reset();
  ++scan.found;
}

void Scanner::Report(const Scan& scan, TunerScanEvent event, TunerResult result, const void* detail) const {
  const TunerScanInfo info = {event, &scan.running, reinterpret_cast<uintptr_t>(detail), &scan.plan.Parameters()};
  Report(event, result, &info);
}

}  // namespace zvmp::source
