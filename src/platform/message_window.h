// Message windows: each a queue with timers on a thread of its own, joined by a bus within the process.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/thread.h"

namespace zvmp::platform {

struct WindowMessage {
  uint32_t id = 0;
  uintptr_t wparam = 0;
  uintptr_t lparam = 0;
};

/// Runs what is posted to it one by one, in order. Any thread may call any operation, and a task may close, open
/// again or destroy its own window.
class MessageWindow {
 public:
  using Task = std::function<void()>;
  using MessageHandler = std::function<void(const WindowMessage&)>;
  enum TimerKind { kOneShot, kRepeating };

  MessageWindow() = default;
  ~MessageWindow() { Close(); }

  /// Starts the thread; `on_broadcast` hears the bus there. False when the window is open, when another open window
  /// has this name (an empty one never clashes), or when no thread can be made.
  bool Open(std::u16string name, MessageHandler on_broadcast);
  /// Drops the timers and what is queued, frees the name, and waits for the task in progress unless called from it.
  void Close();

  bool IsOpen() const { return Present() != nullptr; }
  bool IsWindowThread() const { return thread_.IsCurrent(); }

  /// False, with the task dropped, when the window is not open.
  bool Post(Task task);
  /// Replaces a timer with the same id. A timer waits for the queue to be empty, and does not make up for lost
  /// turns.
  bool SetTimer(uint32_t id, Milliseconds interval, TimerKind kind, Task task);
  bool KillTimer(uint32_t id);

  class Queue;

 private:
  std::shared_ptr<Queue> Present() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Queue> queue_;
  Thread thread_;
};

/// The number of the message with this name, whatever its letter case; 0 for an empty name or when none is left.
uint32_t RegisterWindowMessage(std::u16string_view name);

/// Posts to every open window.
void BroadcastWindowMessage(const WindowMessage& message);

}  // namespace zvmp::platform
