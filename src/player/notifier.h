// The thread on which a player's posted events arrive.
#pragma once

#include <memory>

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "platform/message_window.h"
#include "player/customer_messages.h"

namespace zvmp {

/// Fires what any thread posts, in order, and hears the customer messages. One thread at a time starts and stops
/// it; a sink may do so too.
class CNotifier {
 public:
  /// Reads the customer messages from the module folder.
  CNotifier();
  ~CNotifier() { Stop(); }

  /// Takes posts from now on, but holds them back until `Deliver`. E_UNEXPECTED when it runs already; E_FAIL when
  /// 16 others do, or no thread can be made.
  HRESULT Start();
  void Deliver();
  /// Drops what is queued, and waits for the event in progress unless it is called from that. E_UNEXPECTED when it
  /// does not run.
  HRESULT Stop();

  /// `payload` is what the parameters point to, if anything, and is kept until the event has been delivered. While
  /// the notifier is stopped, the event is dropped.
  void Post(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0, std::shared_ptr<const void> payload = nullptr);
  /// False when the task was dropped.
  bool PostTask(platform::MessageWindow::Task task);
  bool IsCurrentThread() const { return window_.IsWindowThread(); }

  /// For the player's own sinks.
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) { return sinks_.Advise(cookie, sink, SinkOwner::kLibrary); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) { return sinks_.Unadvise(cookie, sink); }

  /// A timer posts its id as an event. `ZVMP_EV_SYS_FreeMemory`, repeating, reports the free memory when that has
  /// changed. All three answer E_POINTER while the notifier is stopped.
  HRESULT SetOneShotTimer(uint32_t id, Milliseconds interval);
  HRESULT SetRepeatingTimer(uint32_t id, Milliseconds interval);
  HRESULT KillTimer(uint32_t id);

 private:
  struct Run;

  /// Under the first of the 16 names that no other player has taken.
  HRESULT CreateNotifyWindow();
  void OnCustomerMessage(const platform::WindowMessage& message);
  void ReportFreeMemory();

  CEventSinkList sinks_;
  std::mutex customer_mutex_;
  CustomerMessages customer_messages_;
  Shared<std::shared_ptr<Run>> run_;
  platform::MessageWindow window_;
};

}  // namespace zvmp
