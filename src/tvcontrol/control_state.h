// What a control is busy with, and what may interrupt that.
#pragma once

#include <atomic>

#include "zvmp/result.h"

namespace zvmp {

enum class DTVState { kDetached = 0, kIdle = 1, kPlaying = 2, kScanning = 3, kSignalTesting = 4, kRelocating = 5 };

/// S_OK when `wanted` may begin, E_PENDING when it may once the service has been stopped, S_FALSE when it already
/// runs, and otherwise the refusal.
constexpr HRESULT CheckState(DTVState current, DTVState wanted) {
  using enum DTVState;
  if (wanted == current && current != kPlaying) return S_FALSE;
  if (current == kDetached) return E_FAIL;
  if (current == kIdle || wanted == kIdle || (current == kRelocating && wanted == kScanning)) return S_OK;
  return current == kPlaying ? E_PENDING : E_ACCESSDENIED;
}

/// Each activity leaves its own state only, so that the end of one never hides another that has begun.
class ControlState {
 public:
  DTVState Get() const { return state_; }
  bool Is(DTVState state) const { return state_ == state; }
  bool IsSearching() const { return Is(DTVState::kScanning) || Is(DTVState::kRelocating); }
  HRESULT Check(DTVState wanted) const { return CheckState(state_, wanted); }

  bool Move(DTVState from, DTVState to) { return state_.compare_exchange_strong(from, to); }
  bool Enter(DTVState state) { return Move(DTVState::kIdle, state); }
  bool Leave(DTVState state) { return Move(state, DTVState::kIdle); }
  void Detach() { state_ = DTVState::kDetached; }

 private:
  std::atomic<DTVState> state_ = DTVState::kDetached;
};

}  // namespace zvmp
