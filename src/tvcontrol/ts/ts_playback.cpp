/*
 * Runs one playback at a time, named by a shared abort event. `Begin` installs a fresh event;
 * `RequestTune` and `StartDataFlow` act only while theirs is still the installed one; `Stop` or
 * the next `Begin` signals and removes it. The lock covers the wanted flow, and `ApplyFlow` brings
 * the device into line once it is released.
 */
#include "tvcontrol/ts/ts_playback.h"

namespace zvmp {
namespace {

constexpr uint32_t kScanModeOff = 0;

}  // namespace

void TsPlayback::SetDevice(ITSBroadcastSourceDevice* device) {
  pids.SetDevice(device);
  device_.Set(device);
  const CAutoLock lock(lock_);
  tunes_under_way_ = 0;
}

TsPlayback::Abort TsPlayback::Begin(const std::function<bool()>& allowed) {
  std::unique_lock lock(lock_);
  if (!allowed()) return nullptr;
  const bool stopped_one = EndUnderLock();
  const Abort begun = abort_ = std::make_shared<platform::Event>();
  lock.unlock();
  if (stopped_one) ApplyFlow();
  return begun;
}

TsPlayback::Abort TsPlayback::Current() const {
  const CAutoLock lock(lock_);
  return abort_;
}

bool TsPlayback::Stop() {
  std::unique_lock lock(lock_);
  const bool stopped_one = EndUnderLock();
  lock.unlock();
  if (stopped_one) ApplyFlow();
  return stopped_one;
}

bool TsPlayback::EndUnderLock() {
  if (!abort_) return false;
  // Wakes whoever waits on this playback. With `abort_` empty, a later `Continue` with the old
  // handle answers E_FAIL.
  std::exchange(abort_, nullptr)->Set();
  flow_ = DataFlow::kOff;
  multiplex.Set(nullptr);
  pids.RemoveAll();
  return true;
}

HRESULT TsPlayback::RequestTune(const Abort& playback, ISourceContextControl& context, uintptr_t cookie,
                                const TuneLocator& locator) {
  const auto device = Device();
  if (!device) return E_FAIL;
  return Continue(playback, [&] {
    // Takes the lock that `Continue` already holds, so `lock_` must be recursive.
    CancelTune(context);
    device->SetValue(DEVPROP_Locator, locator);
    const HRESULT result = context.Tune(cookie, device.Get());
    if (Failed(result)) return result;
    ++tunes_under_way_;
    last_to_tune_ = playback;
    return result;
  });
}

void TsPlayback::CancelTune(ISourceContextControl& context) {
  const auto device = Device();
  const CAutoLock lock(lock_);
  if (device && context.CancelTune(device.Get()) == S_OK && tunes_under_way_ > 0) --tunes_under_way_;
}

bool TsPlayback::TuneEnded(const Abort& current) {
  const CAutoLock lock(lock_);
  if (tunes_under_way_ == 0) return true;
  // With two tunes under way, the first end leaves 1 and answers false. The second leaves 0 and
  // answers true if nothing plays or the current playback asked last.
  return --tunes_under_way_ == 0 && (!current || current == last_to_tune_);
}

HRESULT TsPlayback::StartDataFlow(const Abort& playback, MultiplexPtr fed, DataFlow flow) {
  const HRESULT result = Continue(playback, [&] {
    multiplex.Set(fed);
    flow_ = flow;
    return S_OK;
  });
  return Failed(result) ? result : ApplyFlow();
}

// Switching the data off waits for a delivery, whose sink may need the lock. So it is done outside, where another
// thread can change its mind meanwhile: whoever finishes last leaves the device as it is wanted.
HRESULT TsPlayback::ApplyFlow() {
  const auto device = Device();
  if (!device) return E_POINTER;
  for (;;) {
    const bool on = flow_ != DataFlow::kOff;
    if (on) device->SetValue(DEVPROP_ScanMode, kScanModeOff);
    const HRESULT result = on ? device->SetDataCallback() : device->ClearDataCallback();
    if (on == (flow_ != DataFlow::kOff)) return result;
  }
}

}  // namespace zvmp
