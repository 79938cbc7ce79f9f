#include "source/command_worker.h"

#include <algorithm>
#include <vector>

#include "framework/containers.h"
#include "source/tuner/calls.h"
#include "zvmp/com_object.h"

namespace zvmp::source {

// Commands are taken out under the mutex and released outside it: a device's last release waits for its callbacks.
struct CommandWorker::Queue {
  template <typename Predicate>
  std::optional<QueuedCommand> Extract(Predicate matches) {
    const auto found = std::ranges::find_if(commands, matches);
    if (found == commands.end()) return std::nullopt;
    QueuedCommand command = std::move(*found);
    commands.erase(found);
    return command;
  }

  std::mutex mutex;
  platform::Condition changed;
  Retainer retain;  // Empty once the worker is destroyed.
  Handler handle;
  std::deque<QueuedCommand> commands;
  std::vector<uintptr_t> clients;  // The cookies of those who have started the thread and not yet stopped it.
  uintptr_t busy_thread = 0;
  uint64_t commands_done = 0;
};

CommandWorker::CommandWorker(Retainer retain, Handler handle) : queue_(std::make_shared<Queue>()) {
  queue_->retain = std::move(retain);
  queue_->handle = std::move(handle);
}

CommandWorker::~CommandWorker() {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->retain = nullptr;
    queue_->changed.NotifyAll();
  }
  Flush();
}

bool CommandWorker::Start(uintptr_t client) {
  const std::lock_guard lock(queue_->mutex);
  if (queue_->clients.empty()) {
    thread_.RequestStop();
    if (!thread_.Start("zv-source", [queue = queue_](platform::StopToken& stop) { Run(*queue, stop); }))
      return false;
  }
  if (!ContainsValue(queue_->clients, client)) queue_->clients.push_back(client);
  return true;
}

bool CommandWorker::Stop(uintptr_t client) {
  std::deque<QueuedCommand> dropped;
  const WaitScope waiting;
  std::unique_lock lock(queue_->mutex);
  if (std::erase(queue_->clients, client) == 0) return false;
  if (queue_->clients.empty()) {
    dropped.swap(queue_->commands);
    thread_.RequestStop();
    queue_->changed.NotifyAll();
  }
  if (queue_->busy_thread == platform::CurrentThreadId()) return true;
  const uint64_t done = queue_->commands_done;
  queue_->changed.Wait(lock, kForever, [&] { return queue_->busy_thread == 0 || queue_->commands_done != done; });
  lock.unlock();
  thread_.JoinStopped();
  return true;
}

void CommandWorker::Post(QueuedCommand command, bool at_front) {
  std::optional<QueuedCommand> replaced;
  const std::lock_guard lock(queue_->mutex);
  replaced = queue_->Extract([&](const QueuedCommand& waiting) {
    // Each client gets a device of its own.
    return waiting.command == command.command && waiting.object == command.object &&
           (command.command != SourceCommand::kCreateDevice || waiting.cookie == command.cookie);
  });
  queue_->commands.insert(at_front ? queue_->commands.begin() : queue_->commands.end(), std::move(command));
  queue_->changed.NotifyAll();
}

bool CommandWorker::Cancel(SourceCommand command, IUnknown* object) {
  std::optional<QueuedCommand> cancelled;
  const std::lock_guard lock(queue_->mutex);
  cancelled = queue_->Extract(
      [&](const QueuedCommand& waiting) { return waiting.command == command && waiting.object == object; });
  return cancelled.has_value();
}

void CommandWorker::Flush() {
  std::deque<QueuedCommand> dropped;
  const std::lock_guard lock(queue_->mutex);
  dropped.swap(queue_->commands);
}

void CommandWorker::Run(Queue& queue, platform::StopToken& stop) {
  std::unique_lock lock(queue.mutex);
  const auto must_end = [&] { return stop.Requested() || !queue.retain; };
  while (true) {
    queue.changed.Wait(lock, kForever,
                       [&] { return must_end() || (queue.busy_thread == 0 && !queue.commands.empty()); });
    ComPtr<IUnknown> owner = must_end() ? nullptr : queue.retain();
    if (!owner) return;
    std::optional<QueuedCommand> command = queue.Extract([](const QueuedCommand&) { return true; });
    std::deque<QueuedCommand> dropped;
    if (command->command == SourceCommand::kQuit) {
      dropped.swap(queue.commands);
      queue.clients.clear();
      stop.AsEvent()->Set();
    }
    queue.busy_thread = platform::CurrentThreadId();
    lock.unlock();

    Guarded([&] {
      queue.handle(*command);
      return S_OK;
    });
    command.reset();
    dropped.clear();
    owner.Reset();

    lock.lock();
    queue.busy_thread = 0;
    ++queue.commands_done;
    queue.changed.NotifyAll();
  }
}

}  // namespace zvmp::source
