// Lets a player's operations through one at a time, without ever making a thread wait for one that waits for it.
#pragma once

#include <mutex>

#include "platform/sync.h"
#include "platform/thread.h"

namespace zvmp {

/// An operation stops the engine, ends workers and closes the notifier, and so waits for threads whose sinks may be
/// calling another operation. Such a call is therefore turned away, to be put off or refused:
///
///   - on an engine's thread, always;
///   - on a worker's thread, when the operation in progress is joining workers or has taken too long;
///   - on any thread, when the player is being closed. Only the host's own threads may then wait to open or close.
///
/// The thread whose turn it is may enter again.
class Turnstile {
 public:
  enum class Caller { kHost, kNotifier, kWorker, kEngine };
  enum class Verdict { kEntered, kBusy, kClosing };
  /// What the operation in progress may be waiting for.
  enum class Phase { kWorking, kJoiningWorkers, kClosing };

  /// How long a worker waits. The operation may be held up by that very worker, through the control.
  static constexpr Milliseconds kWorkerPatience = platform::kLibraryThreadPatience;

  class Turn {
   public:
    Turn(Turnstile& turnstile, Caller caller, bool outlasts_close)
        : turnstile_(turnstile), verdict_(turnstile.Enter(caller, outlasts_close)) {}
    Turn(const Turn&) = delete;
    ~Turn() {
      if (verdict_ == Verdict::kEntered) turnstile_.Leave();
    }

    Verdict Result() const { return verdict_; }

   private:
    Turnstile& turnstile_;
    const Verdict verdict_;
  };

  /// Held within a turn, around a wait for other threads.
  class PhaseScope {
   public:
    PhaseScope(Turnstile& turnstile, Phase phase) : turnstile_(turnstile), before_(turnstile.SetPhase(phase)) {}
    PhaseScope(const PhaseScope&) = delete;
    ~PhaseScope() { turnstile_.SetPhase(before_); }

   private:
    Turnstile& turnstile_;
    const Phase before_;
  };

  /// Marks the present thread, for as long as it is inside a callback, as one that is not the host's own.
  class CallerScope {
   public:
    CallerScope(const Turnstile& turnstile, Caller caller);
    CallerScope(const CallerScope&) = delete;
    ~CallerScope();

   private:
    friend Turnstile;

    const Turnstile& turnstile_;
    const Caller caller_;
    const CallerScope* const outer_;
  };

  /// Who the present thread is, by its scopes and by who made it.
  Caller PresentCaller(bool is_notifier_thread) const;

 private:
  Verdict Enter(Caller caller, bool outlasts_close);
  void Leave();
  Phase SetPhase(Phase phase);

  std::mutex mutex_;
  platform::Condition changed_;
  uintptr_t holder_ = 0;
  uint32_t depth_ = 0;
  Phase phase_ = Phase::kWorking;
};

}  // namespace zvmp
