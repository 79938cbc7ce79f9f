// The stores of time shift, which record the live stream and play it back from a point in the past.
#pragma once

#include <mutex>

#include "platform/thread.h"
#include "tvcontrol/timeshift/position_index.h"

namespace zvmp {

/// Copies what it has into the destination and answers how many bytes that was: 0 for none yet, `kEndOfStream` once
/// at the end. Of CMMB it gives one whole frame a call.
struct PullFunction {
  int32_t (*function)(MutableByteSpan destination, void* context) = nullptr;
  void* context = nullptr;

  int32_t operator()(MutableByteSpan destination) const {
    return function != nullptr ? function(destination, context) : 0;
  }
};

struct TimeShiftParams {
  std::u16string folder;
  /// In chunks, each of which counts as a second.
  uint32_t length = 0;
  /// CMMB: the multiplex frames that carry the service.
  std::optional<uint32_t> frame_id;
};

/// One thread writes, and one at a time makes the other calls. No file is touched under the lock that they share.
class CSegmentBuffer {
 public:
  static constexpr uint32_t kChunksPerFile = 60;

  virtual ~CSegmentBuffer() { Stop(); }

  /// These two come before `Start`. `Open` is false for a length of 0.
  bool Open(const TimeShiftParams& params);
  void SetSource(PullFunction source);

  bool Start();
  bool IsRunning() const { return writer_.IsRunning(); }
  /// Ends the writer, empties the store and deletes its files. A writer that is stuck in the file system is waited
  /// for 2 s, and then left to finish with what it holds, which it deletes at its end.
  void Stop();
  /// One turn of the writer, for a caller that has not started it. False when there is nothing to do for a while.
  bool WriteOnce();

  /// As a `PullFunction`; the end is reported after the last chunk.
  int32_t Read(MutableByteSpan destination);
  /// Holds the reader only.
  void SetPaused(bool paused);
  bool SeekBack(uint32_t chunks);
  uint32_t GetPosition() const;
  uint32_t GetDuration() const;

 protected:
  enum class Verdict { kCollect, kStore, kDiscard };

  struct Kind {
    size_t staging_size;
    Milliseconds idle_delay;
    /// Whether a chunk may be read in pieces. If not, one that does not fit is skipped.
    bool divisible;
    /// What becomes of the bytes pulled since the last chunk, of which there is at least one.
    Verdict (*acquire_chunk)(ByteSpan staged, Milliseconds since_last_chunk, const TimeShiftParams& params);
  };

  explicit CSegmentBuffer(const Kind& kind);

 private:
  /// All that the writer touches, so that it can outlive the buffer.
  struct Store;

  const Kind kind_;
  std::shared_ptr<Store> store_;
  platform::Thread writer_;
};

/// A chunk is what arrived in a second.
class CTsSegmentBuffer final : public CSegmentBuffer {
 public:
  CTsSegmentBuffer();
};

/// A chunk is one multiplex frame of the service.
class CCmmbSegmentBuffer final : public CSegmentBuffer {
 public:
  static constexpr size_t kLargestFrame = 204'800;

  CCmmbSegmentBuffer();
};

}  // namespace zvmp
