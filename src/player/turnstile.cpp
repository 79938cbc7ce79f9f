#include "player/turnstile.h"

#include <algorithm>
#include <utility>

#include "platform/thread.h"

namespace zvmp {
namespace {

constinit thread_local const Turnstile::CallerScope* innermost_scope = nullptr;

}  // namespace

Turnstile::CallerScope::CallerScope(const Turnstile& turnstile, Caller caller)
    : turnstile_(turnstile), caller_(caller), outer_(innermost_scope) {
  innermost_scope = this;
}

Turnstile::CallerScope::~CallerScope() { innermost_scope = outer_; }

Turnstile::Caller Turnstile::PresentCaller(bool is_notifier_thread) const {
  Caller caller = platform::IsLibraryThread() ? Caller::kWorker : Caller::kHost;
  for (const CallerScope* scope = innermost_scope; scope != nullptr; scope = scope->outer_) {
    if (&scope->turnstile_ == this) caller = std::max(caller, scope->caller_);
  }
  return is_notifier_thread && caller != Caller::kEngine ? Caller::kNotifier : caller;
}

Turnstile::Verdict Turnstile::Enter(Caller caller, bool outlasts_close) {
  const uintptr_t self = platform::CurrentThreadId();
  std::unique_lock lock(mutex_);
  const auto is_free = [&] { return depth_ == 0 || holder_ == self; };
  const auto shut_out = [&] {
    return phase_ == Phase::kClosing && (holder_ == self || caller != Caller::kHost || !outlasts_close);
  };
  const auto gives_up = [&] {
    return caller == Caller::kEngine || (caller == Caller::kWorker && phase_ == Phase::kJoiningWorkers);
  };
  changed_.Wait(lock, caller == Caller::kWorker ? kWorkerPatience : kForever,
                [&] { return is_free() || shut_out() || gives_up(); });
  if (shut_out()) return Verdict::kClosing;
  if (!is_free() || caller == Caller::kEngine) return Verdict::kBusy;
  holder_ = self;
  ++depth_;
  return Verdict::kEntered;
}

void Turnstile::Leave() {
  const std::lock_guard lock(mutex_);
  if (--depth_ == 0) changed_.NotifyAll();
}

Turnstile::Phase Turnstile::SetPhase(Phase phase) {
  const std::lock_guard lock(mutex_);
  changed_.NotifyAll();
  return std::exchange(phase_, phase);
}

}  // namespace zvmp
