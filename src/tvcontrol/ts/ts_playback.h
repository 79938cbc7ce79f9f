// The tuner while a transport-stream control plays: where it is sent, what it passes, and where that goes.
#pragma once

#include <atomic>
#include <memory>

#include "tvcontrol/ts/multiplex.h"
#include "tvcontrol/ts/pid_filters.h"

namespace zvmp {

enum class DataFlow { kOff, kTablesOnly, kPlaying };

/// A playback is begun on one thread, carried on by the context's worker and stopped on any. Each has an abort
/// event, which also names it: a step that belongs to a playback that has since been stopped changes nothing.
class TsPlayback {
 public:
  using Abort = std::shared_ptr<platform::Event>;

  void SetDevice(ITSBroadcastSourceDevice* device);
  ComPtr<ITSBroadcastSourceDevice> Device() const { return device_.Get(); }

  /// Stops the playback that runs. Null, with nothing begun, unless `allowed`, which is asked under the lock.
  Abort Begin(const std::function<bool()>& allowed);
  /// Null while nothing plays.
  Abort Current() const;
  /// Closes the PIDs and switches the data off. False when nothing was begun.
  bool Stop();

  /// Runs `step` under the lock, unless the playback was stopped (E_FAIL). It must not fire or wait.
  template <typename Step>
  HRESULT Continue(const Abort& playback, Step step) {
    const CAutoLock lock(lock_);
    return playback && playback == abort_ ? step() : E_FAIL;
  }

  /// Has the context's worker tune there, in place of a tune that still waits.
  HRESULT RequestTune(const Abort& playback, ISourceContextControl& context, uintptr_t cookie,
                      const TuneLocator& locator);
  void CancelTune(ISourceContextControl& context);
  /// False when the tune that has ended was overtaken by another, or by a `current` playback that is about to ask
  /// for its own.
  bool TuneEnded(const Abort& current);

  /// Feeds the multiplex's session and, for `kPlaying`, the engine.
  HRESULT StartDataFlow(const Abort& playback, MultiplexPtr multiplex, DataFlow flow);
  DataFlow Flow() const { return flow_; }

  /// The multiplex that the tuner is on. A scan, for which the device switches the data on, sets it itself.
  Shared<MultiplexPtr> multiplex;
  PidFilters pids;

 private:
  HRESULT ApplyFlow();
  bool EndUnderLock();

  Shared<ComPtr<ITSBroadcastSourceDevice>> device_;
  mutable CriticalSection lock_;
  Abort abort_;
  Abort last_to_tune_;
  int tunes_under_way_ = 0;
  std::atomic<DataFlow> flow_ = DataFlow::kOff;
};

}  // namespace zvmp
