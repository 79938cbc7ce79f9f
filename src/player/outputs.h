// Whether the engine shows pictures and makes sound.
#pragma once

#include <atomic>

#include "framework/lock.h"
#include "player/engine.h"

namespace zvmp {

/// An output is on when the host wants it and the parental settings do not block the program.
class Outputs {
 public:
  enum Kind { kAudio, kVideo };

  explicit Outputs(const Engine& engine) : engine_(engine) {}

  /// Both answer E_FAIL without an engine.
  HRESULT SetWanted(Kind kind, bool wanted);
  HRESULT Apply();
  /// Takes effect with the next `Apply`.
  void SetBlocked(bool blocked) { blocked_ = blocked; }
  bool IsBlocked() const { return blocked_; }

  /// Switches the engine alone, until the next `Apply`.
  void Suspend(Kind kind);
  /// The engine's word or, with S_FALSE, what it ought to be.
  HRESULT Get(Kind kind, uint32_t* on) const;

 private:
  bool ShouldBeOn(Kind kind) const { return wanted_[kind] && !blocked_; }
  HRESULT Apply(Kind kind);

  const Engine& engine_;
  CriticalSection apply_lock_;  // So that the engine is left with the newest value.
  std::atomic<bool> wanted_[2] = {true, true};
  std::atomic<bool> blocked_ = false;
};

}  // namespace zvmp
