/*
 * Keeps one process-wide list of the calls that are running on all threads, and lets a thread wait
 * until those with a given key have ended. Each CallScope links itself in when it is made and out
 * when it is destroyed, and each change that may end a wait wakes the waiters to look again. Work
 * that must not run inside a call is moved to threads of its own, which AwaitDeferredWork joins.
 */
#include "source/tuner/calls.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "framework/containers.h"
#include "platform/across_forks.h"
#include "platform/log.h"
#include "platform/thread.h"

namespace zvmp::source {

/// The calls in progress, as a list that runs through the threads' stacks.
class CallBook {
 public:
  static CallBook& Instance() { return platform::ProcessWideAcrossForks<CallBook>(); }

  void Enter(CallScope& call) {
    const std::lock_guard lock(mutex_);
    call.next_ = std::exchange(first_, &call);
  }

  // Threads end their calls in any order, so the entry can be anywhere in the list. The search has
  // no end test: the call must have been entered.
  void Leave(const CallScope& call) {
    const std::lock_guard lock(mutex_);
    CallScope** link = &first_;
    while (*link != &call) link = &(*link)->next_;
    *link = call.next_;
    changed_.NotifyAll();
  }

  // Counts instead of setting a flag, since waits can nest. Waiters are woken because a call that
  // has become held up may no longer need to be awaited.
  void CountWait(int change) {
    const std::lock_guard lock(mutex_);
    for (CallScope* call = first_; call != nullptr; call = call->next_) {
      if (IsOwn(*call)) call->waits_ += change;
    }
    changed_.NotifyAll();
  }

  bool HasOwnCall() {
    const std::lock_guard lock(mutex_);
    return Any(IsOwn);
  }

  // Suppose thread 1 is in a call with key X and awaits Y, while thread 2 is in a call with key Y
  // and awaits X. AwaitCalls has marked both as held up, so each passes over the other's call and
  // both return. A thread outside any call waits even for held-up ones. The key must not be null,
  // as a call without a second key holds a null there.
  void Await(const void* key) {
    std::unique_lock lock(mutex_);
    const bool inside = Any(IsOwn);
    const auto awaited = [&](const CallScope& call) {
      return !IsOwn(call) && ContainsValue(call.keys_, key) && !(inside && call.waits_ > 0);
    };
    changed_.Wait(lock, kForever, [&] { return !Any(awaited); });
  }

  auto ForkLocks() { return std::tie(mutex_); }
  /// The child of a fork has only the thread that forked: the calls of the others never end in it.
  void AfterForkInChild() {
    // Unlinks the entries of threads that do not exist in the child; otherwise Await could wait
    // for them for ever.
    CallScope** link = &first_;
    while (*link != nullptr) {
      if (IsOwn(**link)) {
        link = &(*link)->next_;
      } else {
        *link = (*link)->next_;
      }
    }
    changed_.ForgetWaitsAfterFork();
  }

 private:
  static bool IsOwn(const CallScope& call) { return call.thread_ == platform::CurrentThreadId(); }

  template <typename Predicate>
  bool Any(Predicate matches) const {
    for (const CallScope* call = first_; call != nullptr; call = call->next_) {
      if (matches(*call)) return true;
    }
    return false;
  }

  std::mutex mutex_;
  platform::Condition changed_;
  CallScope* first_ = nullptr;
};

namespace {

/// The parent's threads that a child of a fork copies are as if ended in it.
struct DeferredWork {
  auto ForkLocks() { return std::tie(mutex); }
  std::mutex mutex;
  std::vector<std::shared_ptr<platform::Thread>> threads;
};

}  // namespace

CallScope::CallScope(const void* key, const void* second_key)
    : keys_{key, second_key}, thread_(platform::CurrentThreadId()) {
  CallBook::Instance().Enter(*this);
}

CallScope::~CallScope() { CallBook::Instance().Leave(*this); }

WaitScope::WaitScope() { CallBook::Instance().CountWait(1); }

WaitScope::~WaitScope() { CallBook::Instance().CountWait(-1); }

void AwaitCalls(const void* key) {
  const WaitScope waiting;
  CallBook::Instance().Await(key);
}

bool InsideCall() { return CallBook::Instance().HasOwnCall(); }

void RunOutsideCalls(std::function<void()> work) {
  if (!InsideCall()) return work();
  auto& deferred = platform::ProcessWideAcrossForks<DeferredWork>();
  const std::lock_guard lock(deferred.mutex);
  // Drops the threads that have finished, so the list does not grow with each piece of deferred
  // work.
  std::erase_if(deferred.threads, [](const auto& thread) { return !thread->IsRunning(); });
  const auto& thread = deferred.threads.emplace_back(std::make_shared<platform::Thread>());
  if (!thread->Start("zv-tuner-end", [work = std::move(work)](platform::StopToken&) { work(); })) {
    DebugText(u"[RunOutsideCalls] No thread for the end of a tuner\n");
  }
}

void AwaitDeferredWork() {
  if (InsideCall()) return;
  auto& deferred = platform::ProcessWideAcrossForks<DeferredWork>();
  std::unique_lock lock(deferred.mutex);
  // Joins from a copy with the mutex released, so RunOutsideCalls can add threads meanwhile. The
  // shared pointers keep a thread object alive if that call erases it. Work added after the copy
  // is not awaited.
  const auto threads = deferred.threads;
  lock.unlock();
  for (const auto& thread : threads) thread->Join();
}

}  // namespace zvmp::source
