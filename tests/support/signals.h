// What a host's code finds of signals on the thread that runs it.
#pragma once

#include <pthread.h>

#include <csignal>
#include <vector>

namespace zvmp::test {

/// Those that the calling thread blocks, or that `mask` holds.
inline std::vector<int> BlockedSignals(const sigset_t* mask = nullptr) {
  sigset_t own;
  if (mask == nullptr) {
    pthread_sigmask(SIG_BLOCK, nullptr, &own);
    mask = &own;
  }
  std::vector<int> blocked;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(mask, signal) == 1) blocked.push_back(signal);
  }
  return blocked;
}

/// Whether a SIGPIPE waits for the calling thread or the process.
inline bool BrokenPipePending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace zvmp::test
