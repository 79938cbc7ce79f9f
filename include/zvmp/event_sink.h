// How events reach the host.
#pragma once

#include "zvmp/events.h"
#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_IEventSink = MakeGuid("3E004A14-0B2B-4FBB-9666-03306B818C2B");

/// What the host implements and registers with an object's `Advise`.
struct IEventSink : IUnknown {
  static constexpr GUID kIid = IID_IEventSink;

  /// Called on the thread that raised the event, which events.h names, so possibly on several at once. The sink may
  /// call back into the library. What `p1` and `p2` point to is valid during the call only, and an object comes
  /// without a reference for the sink. The result is ignored.
  virtual HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) = 0;
};

/// The first two operations of an object that raises events.
struct IEventSource : IUnknown {
  /// Keeps the sink, to be called with `cookie`. E_POINTER for a null sink, S_FALSE when the pair is already
  /// listed.
  virtual HRESULT Advise(uintptr_t cookie, IEventSink* sink) = 0;
  /// Releases the sink; a call that another thread has already begun may still arrive. E_POINTER for a null sink,
  /// E_FAIL when the pair is not listed.
  virtual HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) = 0;
};

/// A pointer as a cookie or an event parameter, and back.
inline uintptr_t ToParam(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
template <typename T>
T* FromParam(uintptr_t param) {
  return reinterpret_cast<T*>(param);
}

/// A result as an event parameter, and back. It lies in the low 32 bits.
constexpr uintptr_t ResultToParam(HRESULT result) { return static_cast<uint32_t>(result); }
constexpr HRESULT ResultFromParam(uintptr_t param) { return MakeResult(static_cast<uint32_t>(param)); }

}  // namespace zvmp
