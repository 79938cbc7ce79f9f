// The sinks of an object that raises events.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zvmp/event_sink.h"

namespace zvmp {

/// What `ZVMP_EV_DTV_Envelope` asks the player to post on its notifier thread.
struct EnvelopeParams {
  uintptr_t p1 = 0;
  uintptr_t p2 = 0;
  /// The object that `p1` or `p2` names, if any. Whoever queues the event keeps a reference until it has been
  /// delivered or dropped; the receivers release nothing.
  IUnknown* keep_alive = nullptr;
};

/// An event carries a 64-bit value in its two parameters, the upper word in the first.
inline constexpr unsigned kParamWordBits = 32;
constexpr uint32_t UpperWordOf(uint64_t value) { return static_cast<uint32_t>(value >> kParamWordBits); }
constexpr uint32_t LowerWordOf(uint64_t value) { return static_cast<uint32_t>(value); }
constexpr uint64_t JoinWords(uintptr_t upper, uintptr_t lower) {
  return uint64_t{static_cast<uint32_t>(upper)} << kParamWordBits | static_cast<uint32_t>(lower);
}

/// Whose a sink is. The library's own is a part of the call that fires the event, within that call's deadline for
/// its waits (`platform::CallDeadline`); a call that the host's makes back into the library is a call of its own,
/// with its own time.
enum class SinkOwner { kLibrary, kHost };

/// While it lives, the sinks that the calling thread advises without saying whose they are count as the library's
/// own: for the library's sinks that it advises through an object's interface, which says nothing of whose. Any
/// other is the host's, whatever object it is advised on.
class OwnSinkAdvice {
 public:
  OwnSinkAdvice();
  OwnSinkAdvice(const OwnSinkAdvice&) = delete;
  ~OwnSinkAdvice();

 private:
  const bool was_;
};

/// Sinks with their cookies, in the order they were advised. Any thread may call any operation, also from inside a
/// sink.
class CEventSinkList {
 public:
  /// Without an owner, the sink is the host's unless an `OwnSinkAdvice` lives.
  HRESULT Advise(uintptr_t cookie, IEventSink* sink, std::optional<SinkOwner> owner = std::nullopt);
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink);
  HRESULT GetCount(uint32_t* count) const;
  HRESULT GetAt(uint32_t index, IEventSink** sink, uintptr_t* cookie) const;

  /// Calls, with no lock held, each sink that was listed at the start and still is. Allocates nothing, and goes on
  /// safely when a sink destroys the list. Always S_OK.
  HRESULT Fire(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) const;
  /// The same for the sinks advised with `cookie`. Cookie 0 means every sink, each then called with cookie 0.
  HRESULT FireTo(uintptr_t cookie, uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) const;
  /// Has the player deliver the event later, on its notifier thread.
  HRESULT FireEnvelope(uint32_t code, const EnvelopeParams& params = {}) const {
    return Fire(ZVMP_EV_DTV_Envelope, code, ToParam(&params));
  }

 private:
  struct Entry;
  using Entries = std::vector<std::shared_ptr<Entry>>;

  std::shared_ptr<const Entries> Snapshot() const;
  void Deliver(std::optional<uintptr_t> only, uint32_t code, uintptr_t p1, uintptr_t p2) const;

  mutable std::mutex mutex_;
  std::shared_ptr<const Entries> entries_ = std::make_shared<Entries>();  // Replaced, never changed.
};

}  // namespace zvmp
