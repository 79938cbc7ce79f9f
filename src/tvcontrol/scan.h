// One run of a scan.
#pragma once

#include <algorithm>
#include <atomic>

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "platform/thread.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/tuner_driver.h"
#include "zvmp/tv_control.h"

namespace zvmp {

/// Shared by the control and by the threads that work on the scan, so that it outlasts the start of the next.
class Scan {
 public:
  /// Without a sink, the events go to `everyone`.
  Scan(uintptr_t cookie, IEventSink* sink, const CEventSinkList& everyone)
      : cookie_(cookie), sink_(sink), everyone_(everyone) {}

  HRESULT Notify(uint32_t code, uintptr_t p1, uintptr_t p2) const {
    if (silenced_) return S_OK;
    if (!sink_) return everyone_.Fire(code, p1, p2);
    // The host's, whose calls back into the library have their own time.
    const platform::CallDeadline::Outside own_time;
    return Guarded([&] { return sink_->OnEvent(cookie_, code, p1, p2); });
  }
  /// For a scan that the closing of its control has ended. A sink on the scan's own thread may close the control,
  /// which cannot wait for that thread; what the thread still reports on its way out would reach a closed host.
  void Silence() { silenced_ = true; }
  /// Sends the device's result with a copy of the status.
  HRESULT Report(uint32_t code, HRESULT result) const {
    const ScanStatus copy = status.Get();
    return Notify(code, ResultToParam(result), ToParam(&copy));
  }
  /// Only the thread that runs the scan changes the status.
  template <typename Change>
  void ChangeStatus(Change change) {
    ScanStatus changed = status.Get();
    change(changed);
    status.Set(changed);
  }

  Shared<ScanStatus> status;
  platform::Event stop;   ///< Cuts the scan's waits short.
  platform::Event ended;  ///< Its last event has been sent, or it never began.

 private:
  const uintptr_t cookie_;
  const ComPtr<IEventSink> sink_;
  const CEventSinkList& everyone_;
  std::atomic<bool> silenced_ = false;
};

/// While one lives, the thread is marked as `Tag` says; marks nest.
template <typename Tag>
class ThreadMark {
 public:
  ThreadMark() { ++depth_; }
  ~ThreadMark() { --depth_; }
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;
  static bool IsSo() { return depth_ > 0; }

 private:
  static constinit inline thread_local int depth_ = 0;
};

/// A thread that a scan cannot end without: the one that starts it, and the device's while they call the control.
using ScanNeedsThisThread = ThreadMark<struct ScanNeedsThisThreadTag>;

/// The thread that is disconnecting the control. The wait for a scan's end is cut short by the closing only on
/// other threads: one of them may be what the closer waits for, while the closer itself must see the scan's last
/// event go by before it returns, or that event reaches a host that has closed.
using ClosingOnThisThread = ThreadMark<struct ClosingOnThisThreadTag>;

/// The thread on which the control scans to connect. Nothing of the source plays yet, and a stop asked of a player
/// that is busy is put off, perhaps until after the host's Play, which it would then end.
using ConnectingOnThisThread = ThreadMark<struct ConnectingOnThisThreadTag>;

inline constexpr uint32_t kScanDonePercent = 100;

/// Whether the tuner can be asked for every frequency from `start` to `end`, in kHz. A scan of the part of a range
/// that it can hold would pass for the whole, and a range given in Hz would scan one frequency of it.
constexpr bool TunerHolds(uint32_t start, uint32_t end) {
  return std::max(start, end) <= TuneParameters::kMaxKilohertz;
}

/// The frequencies from `start` to `end`, in either direction.
constexpr uint32_t StepCountOf(uint32_t start, uint32_t end, uint32_t step) {
  return step == 0 ? 1 : (std::max(start, end) - std::min(start, end)) / step + 1;
}

inline void CountStep(ScanStatus& status, bool signal_found) {
  ++status.steps_done;
  status.percent =
      std::min(status.steps_done * kScanDonePercent / std::max(status.step_count, 1u), kScanDonePercent);
  status.signal_found = signal_found;
}

}  // namespace zvmp
