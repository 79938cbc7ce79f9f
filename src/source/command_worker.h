// The thread of a source context, and the commands that wait for it.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/thread.h"
#include "zvmp/source.h"

namespace zvmp::source {

struct QueuedCommand {
  SourceCommand command = {};
  ComPtr<IUnknown> object;
  uintptr_t cookie = 0;
};

/// Runs one command at a time. A command may stop the worker, start it again or destroy it.
class CommandWorker {
 public:
  /// Answers a reference to the worker's owner, which is held while a command runs; null once it is being
  /// destroyed.
  using Retainer = std::function<ComPtr<IUnknown>()>;
  using Handler = std::function<void(const QueuedCommand&)>;

  CommandWorker(Retainer retain, Handler handle);
  ~CommandWorker();

  /// Counts `client` as one who needs the thread, once however often it starts; false when there is no thread to
  /// be had.
  bool Start(uintptr_t client);
  /// Takes `client` off, and waits for the command that another thread runs. The last client's stop drops the rest
  /// and ends the thread. False, without a wait, for a client that has not started.
  bool Stop(uintptr_t client);

  void Post(QueuedCommand command, bool at_front);
  bool Cancel(SourceCommand command, IUnknown* object);
  void Flush();

 private:
  struct Queue;

  static void Run(Queue& queue, platform::StopToken& stop);

  // Shared with the thread, which outlives a worker that one of its commands destroys.
  const std::shared_ptr<Queue> queue_;
  platform::Thread thread_;
};

}  // namespace zvmp::source
