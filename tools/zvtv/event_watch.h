#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "support.h"
#include "zvmp/com_object.h"
#include "zvmp/event_sink.h"

namespace zvtv {

/// Thrown by a wait after Ctrl-C, so that everything is closed on the way out.
struct Interrupted : Failure {
  Interrupted() : Failure("interrupted") {}
};

/// Makes SIGINT, SIGTERM and SIGPIPE end the present or the next wait.
void CatchInterrupts();

/// On standard error, while zvtv waits: what it waits for, how long it has waited every few seconds (on a terminal
/// in one running line), and how the wait ended. Each line begins with what the wait is about.
class WaitProgress {
 public:
  static constexpr std::chrono::seconds kInterval{2};

  WaitProgress(bool shown, std::string subject) : shown_(shown), subject_(std::move(subject)) {}
  WaitProgress(const WaitProgress&) = delete;
  WaitProgress& operator=(const WaitProgress&) = delete;
  /// Ends a running line, so that what an interrupted or failed wait says begins a line of its own.
  ~WaitProgress();

  void Begin(const std::string& waits_for) { Line("waiting " + waits_for, true); }
  /// Called as often as it likes; `so_far` says what has come.
  void Tick(const std::string& so_far);
  void End(const std::string& how) { Line(how, true); }
  /// Since it was made.
  std::chrono::seconds Waited() const;

 private:
  void Line(const std::string& text, bool lasting);

  const bool shown_;
  const std::string subject_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
  bool running_ = false;  ///< A line on a terminal that the next one writes over.
};

/// The host's sink. Events arrive on the library's threads, several at once, so it only notes them, and the main
/// thread waits for what it expects.
class EventWatch final : public ComObject<IEventSink> {
 public:
  using Duration = std::chrono::milliseconds;
  using Handler = std::function<void(uintptr_t p1, uintptr_t p2)>;
  static constexpr Duration kNoTimeout = std::chrono::years(10);

  HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) override;

  /// For an event whose parameters point at something, which lives only during the event. Handlers run one at a
  /// time, before the event is counted, and must not call the player. Null removes it.
  void Handle(uint32_t code, Handler handler);

  /// Keeps the name that the first parameter of each such event points at, which lives only during the event.
  void KeepName(uint32_t code);
  /// The name that the last such event gave; empty before one came, or when it gave none.
  std::string Name(uint32_t code) const;

  uint64_t Count(uint32_t code) const { return Note(code).count; }
  /// The parameters of the last such event.
  uintptr_t P1(uint32_t code) const { return Note(code).p1; }
  uintptr_t P2(uint32_t code) const { return Note(code).p2; }

  /// Whether `done` became true in time. It is asked after every event.
  bool WaitUntil(Duration timeout, const std::function<bool()>& done);
  /// Whether the event has come more than `seen` times.
  bool WaitFor(uint32_t code, Duration timeout, uint64_t seen = 0) {
    return WaitUntil(timeout, [&] { return Count(code) > seen; });
  }
  /// As `WaitUntil`, and a wait that lasts beyond `WaitProgress::kInterval` is shown as `subject`, waiting for
  /// `awaited`; none is shown without a subject.
  bool WaitUntilShown(Duration timeout, const std::function<bool()>& done, const std::string& subject,
                      const std::string& awaited);
  void Sleep(Duration time) {
    WaitUntil(time, [] { return false; });
  }

 private:
  struct Noted {
    uint64_t count = 0;
    uintptr_t p1 = 0;
    uintptr_t p2 = 0;
  };

  Noted Note(uint32_t code) const;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<uint32_t, Noted> notes_;
  std::map<uint32_t, Handler> handlers_;
  std::map<uint32_t, std::string> names_;  ///< Of the codes whose names are kept.
};

}  // namespace zvtv
