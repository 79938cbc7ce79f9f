// Threads that are asked to stop and are never killed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/sync.h"

namespace zvmp::platform {

/// A hint, which the system may ignore. Lower is more urgent.
enum class Priority { kHighest = 1, kHigh = 2, kNormal = 3, kLow = 4 };

/// Tells one run of a thread that it should end. It outlives the `Thread`, so a body whose owner was destroyed by a
/// call that it made can still ask, and must then return without touching the owner.
class StopToken {
 public:
  bool Requested() const { return event_.IsSet(); }
  /// False when a stop cut the sleep short.
  bool SleepFor(Milliseconds time) { return !event_.Wait(time); }
  /// True when `event` was set; false after a stop or when the time ran out.
  bool WaitFor(Event& event, Milliseconds timeout = kForever) {
    return WaitForAny({&event_, &event}, timeout) == 1u;
  }
  /// For `WaitForAny`.
  Event* AsEvent() { return &event_; }

 private:
  Event event_;
};

/// A thread that can be started again after a stop. Any thread may call any operation, the thread itself included:
/// it never waits for itself, and is then joined by the next `Join` from elsewhere, or left to end alone.
class Thread {
 public:
  using Body = std::function<void(StopToken& stop)>;

  /// When a wait for the thread takes longer than `time`, `complaint` is logged and the wait goes on.
  struct Patience {
    Milliseconds time;
    std::u16string_view complaint;
  };

  Thread() = default;
  /// Stops the thread. Declare a thread after the members that its body uses.
  ~Thread();

  /// False when no thread can be made, or one is running that was not asked to stop. An exception ends the thread
  /// and is logged. `name` is for debuggers. The thread has the signal mask of the calling thread.
  bool Start(const char* name, Body body, Priority priority = Priority::kNormal);

  void RequestStop();
  /// Waits for the thread to end by itself.
  void Join(const Patience& patience = {kForever, {}});
  /// Joins only what was asked to stop, and so not a run that another thread has started since.
  void JoinStopped(const Patience& patience = {kForever, {}});
  /// `RequestStop`, then `JoinStopped`.
  void Stop(const Patience& patience = {kForever, {}});
  /// `RequestStop`, then waits for the stopped runs no longer than the patience. A run that has not ended by then
  /// is logged and let go: it ends by itself and is never joined; a process that exits meanwhile waits for it only
  /// briefly. Only for a body that holds its own references to all that it touches, as one that writes a file must,
  /// since no stop reaches a thread stuck in the file system, and only in code that is never unloaded. False when a
  /// run was let go.
  ///
  /// A child that a fork makes has none of the threads of its parent: there their runs count as ended, and are
  /// neither joined nor waited for.
  bool StopWithin(const Patience& patience);
  /// Whether the thread ended within the time; true when there is none.
  bool WaitForEnd(Milliseconds timeout);

  /// Started, not ended, and not asked to stop.
  bool IsRunning() const;
  bool IsCurrent() const;

 private:
  struct Run;
  using Runs = std::vector<std::shared_ptr<Run>>;

  Runs AllRuns() const;
  Runs StoppedRuns() const;
  void Finish(const Runs& runs, const Patience& patience);
  void Forget(const std::shared_ptr<Run>& run);
  static void LetGo(std::shared_ptr<Run> run);

  mutable std::mutex mutex_;
  Runs runs_;  // The present run last, after any that were stopped and are not yet joined.
};

/// While it lives, the waits of the calling thread that give up after a time, `StopWithin` and the calls to a disk
/// that may not answer, end by this deadline at the latest, so that one call that waits for several stuck writers
/// or disks is bounded once and not once for each. Within another it bounds only a part of that one's time, and so
/// ends by the sooner of the two: the outer one holds again after it.
class CallDeadline {
 public:
  explicit CallDeadline(Milliseconds within);
  CallDeadline(const CallDeadline&) = delete;
  ~CallDeadline();

  /// `patience`, or what is left of the calling thread's deadline when that is shorter.
  static Milliseconds Within(Milliseconds patience);
  /// `patience`, or what is left of the outermost deadline that the calling thread holds when that is shorter: the
  /// time of the call as a whole, of which an inner deadline bounds only a part.
  static Milliseconds Whole(Milliseconds patience);

  /// While it lives, the calling thread is outside every deadline that it holds: for a call out to the host, whose
  /// calls back into the library are calls of their own, each with its own time. The deadlines hold again after it.
  class Outside {
   public:
    Outside();
    Outside(const Outside&) = delete;
    ~Outside();

   private:
    const CallDeadline* const held_;
  };

 private:
  const Deadline deadline_;
  const CallDeadline* const outer_;
};

/// Tells threads apart: the same value for as long as the calling thread lives, and never 0.
uintptr_t CurrentThreadId();

/// Whether the calling thread is a `Thread`, and so one that the library may be waiting for.
bool IsLibraryThread();

/// How long one of the library's threads waits for another before it gives up: in a sink, the other may be waiting
/// for it. Below the 2 s within which a Close returns.
inline constexpr Milliseconds kLibraryThreadPatience = 1500ms;

/// While it lives, the calling thread counts as a `Thread`. A module's threads are its own, with their own copy of
/// this layer, and the library may be waiting for one that calls it back.
class AsLibraryThread {
 public:
  AsLibraryThread();
  AsLibraryThread(const AsLibraryThread&) = delete;
  ~AsLibraryThread();

 private:
  const bool was_;
};

}  // namespace zvmp::platform
