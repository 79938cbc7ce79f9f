// A control's side of time shift.
#pragma once

#include "framework/lock.h"
#include "tvcontrol/timeshift/time_shift_buffer.h"
#include "zvmp/types.h"

namespace zvmp {

/// Nothing for a source type that cannot be time shifted.
std::optional<TimeShiftBufferType> TimeShiftBufferTypeOf(uint32_t source_type);

/// Holds the buffer from start to stop. Without one, the operations answer E_FAIL.
class TimeShiftSession {
 public:
  /// Every operation takes `data_lock`, so the engine never reads while its path changes. The buffer's writer calls
  /// `live` without it.
  TimeShiftSession(CriticalSection& data_lock, PullFunction live) : data_lock_(data_lock), live_(live) {}

  /// S_FALSE while it runs. A failure leaves nothing behind.
  HRESULT Start(TimeShiftBufferType type, const TimeShiftParams& params, bool paused);
  HRESULT Stop();
  HRESULT SetPaused(bool paused);
  HRESULT GetDuration(SYSTEMTIME* time, int32_t* milliseconds) {
    return GetTime(&ITimeShiftSeek::GetDuration, time, milliseconds);
  }
  HRESULT GetPosition(SYSTEMTIME* time, int32_t* milliseconds) {
    return GetTime(&ITimeShiftSeek::GetPosition, time, milliseconds);
  }
  /// The time, when there is one, counts in place of the milliseconds.
  HRESULT Seek(const SYSTEMTIME* time, int32_t milliseconds);

  bool IsRunning() const;
  /// The stored stream while time shift runs, and the live one otherwise.
  int32_t Read(MutableByteSpan destination);

 private:
  HRESULT GetTime(HRESULT (ITimeShiftSeek::*getter)(uint32_t*), SYSTEMTIME* time, int32_t* milliseconds);

  CriticalSection& data_lock_;
  const PullFunction live_;
  ComPtr<ITimeShiftControl> buffer_;
  PullFunction stored_;
};

}  // namespace zvmp
