// The component through which a control reaches a time-shift store. Calls on one buffer must not overlap.
#pragma once

#include "tvcontrol/timeshift/segment_buffer.h"
#include "zvmp/unknown.h"

namespace zvmp {

enum class TimeShiftBufferType : uint32_t { kCmmbFrames = 1, kTransportStream = 2 };

struct TimeShiftInit {
  uint32_t size = sizeof(TimeShiftInit);
  TimeShiftBufferType type = {};
  uint32_t reserved[5] = {};
};
static_assert(sizeof(TimeShiftInit) == 28);

struct ITimeShiftBuffer : IUnknown {
  static constexpr GUID kIid = MakeGuid("0021D181-A598-4D4E-860E-15E7212604B4");

  /// Makes the store. E_FAIL when there is one, or for an unknown type.
  virtual HRESULT Init(TimeShiftInit record) = 0;
  virtual HRESULT Uninit() = 0;
  /// E_NOTIMPL.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
};

enum class TimeShiftParam : uint32_t {
  kSource = 1,  ///< `PullFunction`: where the live stream comes from. Set it while the buffer does not run.
  kReader = 2,  ///< `PullFunction`, read only: the stored stream, or the live one while the buffer does not run.
  kConfiguration = 3,  ///< `TimeShiftParams`, write only. CMMB without a frame id gives E_OUTOFMEMORY.
};

struct ITimeShiftParams : IUnknown {
  static constexpr GUID kIid = MakeGuid("5EB40236-665A-4BEE-843E-B2BC4EB8F116");

  virtual HRESULT SetParam(TimeShiftParam id, const void* data, uint32_t size) = 0;
  virtual HRESULT GetParam(TimeShiftParam id, void* out, uint32_t size) = 0;
};

enum class TimeShiftState : uint32_t { kNone = 0, kRunning = 1, kPaused = 2, kStopped = 3 };

struct ITimeShiftControl : IUnknown {
  static constexpr GUID kIid = MakeGuid("9749FB4C-F12A-435F-9BA2-83CCB8C232F9");

  /// Starts recording, or lets a paused reader go on. E_FAIL when it runs already, or nothing could ever be read.
  virtual HRESULT Run() = 0;
  /// Deletes all that was stored.
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  /// E_NOTIMPL.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT GetState(TimeShiftState* out) = 0;
};

/// All in chunks, and E_FAIL unless the buffer is running or paused. A position is a distance behind the newest
/// chunk.
struct ITimeShiftSeek : IUnknown {
  static constexpr GUID kIid = MakeGuid("E8A99073-65FA-43A9-BB8E-D6106C29A1E9");

  /// E_FAIL beyond what is stored.
  virtual HRESULT Seek(uint32_t seconds) = 0;
  virtual HRESULT GetPosition(uint32_t* seconds) = 0;
  virtual HRESULT GetDuration(uint32_t* seconds) = 0;
};

HRESULT CreateTimeShiftBuffer(const GUID& iid, void** out);

}  // namespace zvmp
