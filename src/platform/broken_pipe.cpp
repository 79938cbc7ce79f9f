#include "platform/broken_pipe.h"

#include <pthread.h>

#include <ctime>

namespace zvmp::platform {
namespace {

sigset_t BrokenPipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

NoBrokenPipeSignal::NoBrokenPipeSignal() {
  const sigset_t pipe = BrokenPipe();
  // A host that blocks the signal itself keeps what it is sent.
  sigset_t before;
  blocked_here_ = pthread_sigmask(SIG_BLOCK, &pipe, &before) == 0 && sigismember(&before, SIGPIPE) == 0;
}

NoBrokenPipeSignal::~NoBrokenPipeSignal() {
  if (!blocked_here_) return;
  // The signal of a failed write is pending for this thread; taken now, it is not delivered when it is unblocked.
  const sigset_t pipe = BrokenPipe();
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    constexpr timespec kNoWait = {};
    sigtimedwait(&pipe, nullptr, &kNoWait);
  }
  // Only what was blocked here is undone.
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace zvmp::platform
