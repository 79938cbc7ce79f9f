#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/across_forks.h"
#include "platform/log.h"

namespace zvmp::platform {
namespace {

constexpr size_t kLongestThreadName = 15;
// In all, for the runs that were let go and are about to end.
constexpr Milliseconds kExitPatience = 500ms;

// A module that is loaded later keeps these in a block that glibc allocates for each thread with malloc. GCC 12's
// leak checker takes a block that begins 16 bytes past a page boundary for one with a glibc 2.19 header, reads the
// allocator's chunk header before it as the block's bounds, and crashes at exit scanning them. Above malloc's own
// alignment, glibc places the block on a multiple of this, where that never happens; the rest of the block is
// unused.
constexpr size_t kThreadStateAlignment = 64;

alignas(kThreadStateAlignment) constinit thread_local bool is_library_thread = false;
constinit thread_local const CallDeadline* call_deadline = nullptr;

/// The handles of the threads of a parent process, which its child must neither join nor detach: the child has none
/// of those threads, and may have been given what was theirs for threads of its own.
struct ForeignHandles {
  void Keep(std::thread handle) {
    const std::lock_guard lock(mutex);
    handles.push_back(std::move(handle));
  }
  auto ForkLocks() { return std::tie(mutex); }
  std::mutex mutex;
  std::vector<std::thread> handles;
};

void DescribeThisThread(const std::string& name, Priority priority) {
  pthread_setname_np(pthread_self(), name.substr(0, kLongestThreadName).c_str());
  const int niceness = static_cast<int>(priority) - static_cast<int>(Priority::kNormal);
  if (niceness != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + niceness);
}

}  // namespace

struct Thread::Run {
  ~Run() {
    if (!thread.joinable()) return;
    if (IsForeign()) {
      ProcessWideAcrossForks<ForeignHandles>().Keep(std::move(thread));
    } else {
      thread.detach();
    }
  }

  void Execute(const std::string& name, Body body) {
    id = CurrentThreadId();
    is_library_thread = true;
    try {
      body(stop);
    } catch (const std::exception& error) {
      DebugLog(u"[Thread] %S ended by an exception: %S\n", name, error.what());
    } catch (...) {
      DebugLog(u"[Thread] %S ended by an exception\n", name);
    }
    // What the body holds may be the last reference to the thread's owner, whose destructor must still recognise
    // us.
    body = nullptr;
    id = 0;
    ended.Set();
  }

  /// Started in another process, of which this one is a child made by a fork: its thread is not in this one. It is
  /// then as if ended, and is neither joined, nor waited for, nor touched, since it may have been holding a lock of
  /// its own when the fork copied it.
  bool IsForeign() const { return process != getpid(); }

  bool IsCurrent() const { return id == CurrentThreadId(); }
  bool IsRunning() const { return !IsForeign() && !stop.Requested() && !ended.IsSet(); }
  bool HasEnded() const { return IsForeign() || ended.IsSet(); }
  bool EndsWithin(Milliseconds timeout) { return IsForeign() || ended.Wait(timeout); }

  void Join() {
    if (IsForeign()) return;
    const std::lock_guard lock(thread_mutex);
    if (thread.joinable()) thread.join();
  }
  void Detach() {
    if (IsForeign()) return;
    const std::lock_guard lock(thread_mutex);
    if (thread.joinable()) thread.detach();
  }

  const pid_t process = getpid();
  StopToken stop;
  Event ended;
  std::atomic<uintptr_t> id = 0;
  std::mutex thread_mutex;
  std::thread thread;
};

Thread::~Thread() { Stop(); }

bool Thread::Start(const char* name, Body body, Priority priority) {
  const std::lock_guard lock(mutex_);
  if (!runs_.empty() && runs_.back()->IsRunning()) return false;
  while (!runs_.empty() && runs_.front()->HasEnded()) {
    runs_.front()->Join();
    runs_.erase(runs_.begin());
  }
  try {
    const auto run = std::make_shared<Run>();
    runs_.reserve(runs_.size() + 1);
    run->thread = std::thread([run, name = std::string(name), body = std::move(body), priority]() mutable {
      // The signal mask is the starting thread's, and so the host's, for a host's handler that runs here.
      DescribeThisThread(name, priority);
      run->Execute(name, std::move(body));
    });
    runs_.push_back(run);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Thread::RequestStop() {
  for (const auto& run : AllRuns()) {
    if (!run->IsForeign()) run->stop.AsEvent()->Set();
  }
}

void Thread::Join(const Patience& patience) { Finish(AllRuns(), patience); }

void Thread::JoinStopped(const Patience& patience) { Finish(StoppedRuns(), patience); }

void Thread::Stop(const Patience& patience) {
  RequestStop();
  JoinStopped(patience);
}

bool Thread::StopWithin(const Patience& patience) {
  RequestStop();
  const Deadline deadline(CallDeadline::Within(patience.time));
  bool all_ended = true;
  for (const auto& run : StoppedRuns()) {
    if (run->IsCurrent()) break;
    if (!run->EndsWithin(deadline.Left())) {
      DebugText(patience.complaint);
      all_ended = false;
      Forget(run);
      LetGo(run);
      continue;
    }
    run->Join();
    Forget(run);
  }
  return all_ended;
}

bool Thread::WaitForEnd(Milliseconds timeout) {
  const Deadline deadline(timeout);
  return std::ranges::all_of(
      AllRuns(), [&](const auto& run) { return !run->IsCurrent() && run->EndsWithin(deadline.Left()); });
}

bool Thread::IsRunning() const {
  const std::lock_guard lock(mutex_);
  return !runs_.empty() && runs_.back()->IsRunning();
}

bool Thread::IsCurrent() const {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(runs_, &Run::IsCurrent);
}

Thread::Runs Thread::AllRuns() const {
  const std::lock_guard lock(mutex_);
  return runs_;
}

Thread::Runs Thread::StoppedRuns() const {
  Runs runs = AllRuns();
  std::erase_if(runs, [](const auto& run) { return run->IsRunning(); });
  return runs;
}

void Thread::Forget(const std::shared_ptr<Run>& run) {
  const std::lock_guard lock(mutex_);
  std::erase(runs_, run);
}

void Thread::LetGo(std::shared_ptr<Run> run) {
  /// Never destroyed, so that a run may still be let go while the process exits. Code that lets go of runs is
  /// linked so that it stays loaded (`-z nodelete`), and so is never unmapped under one.
  struct LetGoRuns {
    /// Forgets those that have ended, or end within `patience`.
    void ForgetEnded(Milliseconds patience) {
      const Deadline deadline(patience);
      const std::lock_guard lock(mutex);
      std::erase_if(runs, [&](const auto& ended) { return ended->EndsWithin(deadline.Left()); });
    }
    /// A fork copies the list whole, so that a child's exit does not wait for a lock that another thread held. The
    /// parent's runs are as if ended in the child, which forgets them on its next look.
    auto ForkLocks() { return std::tie(mutex); }
    std::mutex mutex;
    Runs runs;
  };
  /// The exit of the process waits only briefly: a run that is still stuck in the file system is then ended as a
  /// kill would end it, since a host must be able to exit while its disk does not answer.
  static const struct WaitAtExit {
    ~WaitAtExit() { ProcessWideAcrossForks<LetGoRuns>().ForgetEnded(kExitPatience); }
  } wait_at_exit;
  LetGoRuns& let_go = ProcessWideAcrossForks<LetGoRuns>();
  // Nothing joins it: its thread frees itself at its end, and no child that a fork makes joins a thread that it has
  // not.
  run->Detach();
  let_go.ForgetEnded(0ms);
  const std::lock_guard lock(let_go.mutex);
  let_go.runs.push_back(std::move(run));
}

void Thread::Finish(const Runs& runs, const Patience& patience) {
  for (const auto& run : runs) {
    // A run waits for earlier ones only: a later one may be waiting for it.
    if (run->IsCurrent()) return;
    if (!run->EndsWithin(patience.time)) {
      DebugText(patience.complaint);
      run->ended.Wait();
    }
    run->Join();
    Forget(run);
  }
}

CallDeadline::CallDeadline(Milliseconds within) : deadline_(Within(within)), outer_(call_deadline) {
  call_deadline = this;
}

CallDeadline::~CallDeadline() { call_deadline = outer_; }

Milliseconds CallDeadline::Within(Milliseconds patience) {
  return call_deadline != nullptr ? std::min(patience, call_deadline->deadline_.Left()) : patience;
}

Milliseconds CallDeadline::Whole(Milliseconds patience) {
  const CallDeadline* outermost = call_deadline;
  while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
  return outermost != nullptr ? std::min(patience, outermost->deadline_.Left()) : patience;
}

CallDeadline::Outside::Outside() : held_(std::exchange(call_deadline, nullptr)) {}

CallDeadline::Outside::~Outside() { call_deadline = held_; }

uintptr_t CurrentThreadId() { return static_cast<uintptr_t>(pthread_self()); }

bool IsLibraryThread() { return is_library_thread; }

AsLibraryThread::AsLibraryThread() : was_(std::exchange(is_library_thread, true)) {}

AsLibraryThread::~AsLibraryThread() { is_library_thread = was_; }

}  // namespace zvmp::platform
