// A write into a pipe or a socket whose reader has gone raises SIGPIPE, whose default ends the process. No write of
// the library's does: it fails with EPIPE, and is reported as a failed write. The host's handling of the signal is
// left as it is, and so is its signal mask: the library's threads have the mask of the thread that started them,
// which is in the end the host's, so that a host's handler that runs on one, and the threads and programs that it
// starts, take signals as on the host's own threads. The signal is blocked around the library's writes only.
#pragma once

#include <csignal>

namespace zvmp::platform {

/// While it lives, a write on the calling thread raises no SIGPIPE, and one that it would have raised is dropped.
/// For the length of a write of the library's, or of a thread's run that calls nothing of a host's while a library
/// of another's writes for it (a module's writer, for one).
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal();
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  ~NoBrokenPipeSignal();

 private:
  bool blocked_here_ = false;
};

}  // namespace zvmp::platform
