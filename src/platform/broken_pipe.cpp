#include "platform/broken_pipe.h"

#include <pthread.h>

#include <ctime>

namespace zvmp::platform {
namespace {

constinit thread_local bool blocked_for_good = false;

sigset_t BrokenPipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

void BlockBrokenPipeSignal() {
  const sigset_t pipe = BrokenPipe();
  blocked_for_good = pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
}

NoBrokenPipeSignal::NoBrokenPipeSignal() {
  if (blocked_for_good) return;
  const sigset_t pipe = BrokenPipe();
  // A host that blocks the signal itself keeps what it is sent.
  blocked_here_ = pthread_sigmask(SIG_BLOCK, &pipe, &before_) == 0 && sigismember(&before_, SIGPIPE) == 0;
}

NoBrokenPipeSignal::~NoBrokenPipeSignal() {
  if (!blocked_here_) return;
  // The signal of a failed write is pending for this thread; taken now, it is not delivered when the mask returns.
  const sigset_t pipe = BrokenPipe();
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    constexpr timespec kNoWait = {};
    sigtimedwait(&pipe, nullptr, &kNoWait);
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace zvmp::platform
