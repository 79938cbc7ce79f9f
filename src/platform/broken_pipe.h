// A write into a pipe or a socket whose reader has gone raises SIGPIPE, whose default ends the process. No write of
// the library's does: it fails with EPIPE, and is reported as a failed write. The host's handling of the signal is
// left as it is.
#pragma once

#include <csignal>

namespace zvmp::platform {

/// For the start of each of the library's threads, which then never take the signal, whatever they call: a
/// module's library, for one, writes its files itself.
void BlockBrokenPipeSignal();

/// While it lives, a write on the calling thread raises no SIGPIPE, and one that it would have raised is dropped.
/// It costs nothing on the library's own threads.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal();
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  ~NoBrokenPipeSignal();

 private:
  bool blocked_here_ = false;
  sigset_t before_ = {};
};

}  // namespace zvmp::platform
