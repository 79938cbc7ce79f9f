/*
 * Owns a time-shift buffer between start and stop and sends reads to its stored stream or to the
 * live one. Start publishes the buffer in `buffer_` only after each step has succeeded, and that
 * pointer alone tells the other methods whether time shift runs. Times are converted here between
 * milliseconds and the buffer's chunks.
 */
#include "tvcontrol/timeshift/time_shift_session.h"

#include "framework/accessors.h"
#include "framework/time_span.h"
#include "zvmp/source_type.h"

namespace zvmp {
namespace {

constexpr uint64_t kMillisecondsPerChunk = 1000;

}  // namespace

std::optional<TimeShiftBufferType> TimeShiftBufferTypeOf(uint32_t source_type) {
  switch (source_type) {
    case SOURCE_TYPE_ATSC:
    case SOURCE_TYPE_DVBT:
    case SOURCE_TYPE_ISDBT_1SEG:
    case SOURCE_TYPE_CTTB: return TimeShiftBufferType::kTransportStream;
    case SOURCE_TYPE_CMMB: return TimeShiftBufferType::kCmmbFrames;
    default: return std::nullopt;
  }
}

HRESULT TimeShiftSession::Start(TimeShiftBufferType type, const TimeShiftParams& params, bool paused) {
  const CAutoLock lock(data_lock_);
  if (buffer_) return S_FALSE;

  void* made = nullptr;
  HRESULT result = CreateTimeShiftBuffer(ITimeShiftBuffer::kIid, &made);
  if (Failed(result)) return result;
  // Adopt takes over the reference that creation gave out, so an early failure releases the buffer
  // with these locals.
  const auto buffer = ComPtr<ITimeShiftBuffer>::Adopt(static_cast<ITimeShiftBuffer*>(made));
  const auto parameters = buffer.As<ITimeShiftParams>();
  const auto control = buffer.As<ITimeShiftControl>();

  // The order matters: the configuration and the reader both need the store that Init makes, and
  // Run passes the source on to it. The first failure skips the remaining steps.
  result = buffer->Init({.type = type});
  if (Succeeded(result)) result = parameters->SetParam(TimeShiftParam::kConfiguration, &params, sizeof params);
  if (Succeeded(result)) result = parameters->GetParam(TimeShiftParam::kReader, &stored_, sizeof stored_);
  if (Succeeded(result)) result = parameters->SetParam(TimeShiftParam::kSource, &live_, sizeof live_);
  if (Succeeded(result)) result = control->Run();
  if (Succeeded(result) && paused) result = control->Pause();
  if (Succeeded(result)) buffer_ = control;
  return result;
}

HRESULT TimeShiftSession::Stop() {
  const CAutoLock lock(data_lock_);
  // The pointer is cleared before the call, so the session counts as stopped whatever Stop
  // returns. The temporary keeps the buffer alive until the call is over.
  return buffer_ ? std::exchange(buffer_, nullptr)->Stop() : E_FAIL;
}

HRESULT TimeShiftSession::SetPaused(bool paused) {
  const CAutoLock lock(data_lock_);
  if (!buffer_) return E_FAIL;
  // To resume what is not paused is no failure here.
  paused ? buffer_->Pause() : buffer_->Run();
  return S_OK;
}

// Serves both getters through a member pointer. Either output may be null, but not both. With 90
// chunks, the milliseconds are 90000 and the time is one minute and thirty seconds.
HRESULT TimeShiftSession::GetTime(HRESULT (ITimeShiftSeek::*getter)(uint32_t*), SYSTEMTIME* time,
                                  int32_t* milliseconds) {
  if (time == nullptr && milliseconds == nullptr) return E_INVALIDARG;
  const CAutoLock lock(data_lock_);
  uint32_t chunks = 0;
  const HRESULT result = buffer_ ? (*buffer_.As<ITimeShiftSeek>().*getter)(&chunks) : E_FAIL;
  if (Failed(result)) return result;
  StoreOut(time, MillisecondsToTime(chunks * kMillisecondsPerChunk));
  StoreOut(milliseconds, static_cast<int32_t>(chunks * kMillisecondsPerChunk));
  return result;
}

HRESULT TimeShiftSession::Seek(const SYSTEMTIME* time, int32_t milliseconds) {
  if (time == nullptr && milliseconds < 0) return E_INVALIDARG;
  const uint64_t behind = time != nullptr ? TimeToMilliseconds(*time) : static_cast<uint64_t>(milliseconds);
  const CAutoLock lock(data_lock_);
  // The division drops a part of a chunk: 2500 ms seeks 2 chunks back, and 999 ms seeks 0.
  return buffer_ ? buffer_.As<ITimeShiftSeek>()->Seek(static_cast<uint32_t>(behind / kMillisecondsPerChunk))
                 : E_FAIL;
}

bool TimeShiftSession::IsRunning() const {
  const CAutoLock lock(data_lock_);
  return static_cast<bool>(buffer_);
}

int32_t TimeShiftSession::Read(MutableByteSpan destination) {
  const CAutoLock lock(data_lock_);
  // `stored_` has the buffer as its context, so it may be called only while `buffer_` holds that
  // buffer.
  return (buffer_ ? stored_ : live_)(destination);
}

}  // namespace zvmp
