// A sink that tests read and wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <vector>

#include "zvmp/com_object.h"
#include "zvmp/event_sink.h"

namespace zvmp::test {

/// How long, in real time, a test waits for something that should happen. It is spent only when the test fails.
inline constexpr std::chrono::seconds kPatience{60};

/// For a state that no event announces: true as soon as `holds` is, false after `kPatience`.
[[nodiscard]] bool Eventually(const std::function<bool()>& holds);

struct LoggedEvent {
  uint32_t code = 0;
  uintptr_t p1 = 0;
  uintptr_t p2 = 0;

  friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LoggedEvent& event);
};

class EventLog final : public ComObject<IEventSink> {
 public:
  using Handler = std::function<void(const LoggedEvent&)>;

  HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) override;

  /// Runs inside each later `OnEvent`, while pointers are valid and before the event is logged. Null removes it.
  void SetHandler(Handler handler);
  /// Events with this code go to the handler only: of those that come with every picture, which a long wait would
  /// otherwise pile up.
  void KeepNone(uint32_t code);

  /// Waits for an event with this code that no earlier `Await` has returned.
  [[nodiscard]] std::optional<LoggedEvent> Await(uint32_t code);
  [[nodiscard]] std::optional<LoggedEvent> Await(uint32_t code, uintptr_t p1);

  std::vector<LoggedEvent> Events() const;
  /// The codes from `first` to `last` that arrived, in order.
  std::vector<uint32_t> Codes(uint32_t first = 0, uint32_t last = UINT32_MAX) const;
  size_t Count(uint32_t code) const { return Codes(code, code).size(); }
  uintptr_t LastCookie() const;
  void Clear();

 private:
  struct Entry {
    LoggedEvent event;
    bool awaited = false;
  };

  std::optional<LoggedEvent> AwaitMatch(uint32_t code, std::optional<uintptr_t> p1);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> unkept_;
  uintptr_t last_cookie_ = 0;
  Handler handler_;
};

}  // namespace zvmp::test
