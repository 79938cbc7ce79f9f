/*
 * Keeps a list of PID and kind pairs in step with the device: a pair is listed only once the
 * device has accepted it. The mutex is recursive because SetDevice and Replace hold it while they
 * call methods that lock it again.
 */
#include "tvcontrol/ts/pid_filters.h"

#include "framework/containers.h"
#include "zvmp/components.h"

namespace zvmp {

template <typename Predicate>
void PidFilters::RemoveIf(Predicate unwanted) {
  const std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    // An entry exists only after a successful AddPid, so there is a device here.
    if (unwanted(entry)) device_->RemovePid(entry.pid);
  }
  std::erase_if(entries_, unwanted);
}

void PidFilters::SetDevice(ITSBroadcastSourceDevice* device) {
  // Declared before the lock, so the old device is released after unlocking.
  ComPtr<ITSBroadcastSourceDevice> previous;
  const std::lock_guard lock(mutex_);
  RemoveAll();
  previous = std::exchange(device_, device);
}

HRESULT PidFilters::Add(uint32_t pid, PidKind kind) {
  const std::lock_guard lock(mutex_);
  if (pid == kNoId || ContainsValue(entries_, Entry{pid, kind})) return S_FALSE;
  const HRESULT result = device_ ? device_->AddPid(pid) : E_FAIL;
  if (Succeeded(result)) entries_.push_back({pid, kind});
  return result;
}

HRESULT PidFilters::Add(std::span<const uint32_t> pids, PidKind kind) {
  HRESULT first_failure = S_OK;
  for (const uint32_t pid : pids) {
    const HRESULT result = Add(pid, kind);
    if (Failed(result) && Succeeded(first_failure)) first_failure = result;
  }
  return first_failure;
}

HRESULT PidFilters::Replace(std::span<const uint32_t> pids, PidKind kind) {
  const std::lock_guard lock(mutex_);
  // Going from 256, 257 to 257, 258 closes 256, leaves 257 alone and opens 258.
  RemoveIf([&](const Entry& entry) { return entry.kind == kind && !ContainsValue(pids, entry.pid); });
  return Add(pids, kind);
}

void PidFilters::RemoveAll() {
  RemoveIf([](const Entry&) { return true; });
}

}  // namespace zvmp
