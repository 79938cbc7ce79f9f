// One transport-stream recording: selector, cipher and ring on the engine's side, and parts on the writer's.
#pragma once

#include <deque>
#include <mutex>

#include "platform/thread.h"
#include "player/media_buffer.h"
#include "player/record/packet_selector.h"
#include "player/record/recording_plan.h"

namespace zvmp {

class PartWriter;

/// Where a stream lacks what a full ring had no room for, by place in the bytes that the ring took: the input books
/// each drop, and the writer takes them as it passes their places. Drops at one place, with nothing taken between
/// them, are one gap.
class StreamGaps {
 public:
  void Add(uint64_t place, uint64_t bytes);
  /// Where the first gap is, or UINT64_MAX.
  uint64_t Next() const;
  /// The bytes of the gaps at or before `place`, which are then forgotten.
  uint64_t TakeUpTo(uint64_t place);

 private:
  struct Gap {
    uint64_t place;
    uint64_t bytes;
  };

  mutable std::mutex mutex_;
  std::deque<Gap> gaps_;
};

class TsRecording {
 public:
  /// Null when encryption is asked for and cannot be had.
  static std::shared_ptr<TsRecording> Create(RecordingPlan plan);
  TsRecording(RecordingPlan plan, std::optional<CAesTsPacketCipher> cipher);

  /// The input; the caller keeps these two from overlapping. It never waits: what the ring has no room for is
  /// dropped, and the part that lacks it says so when it is closed.
  void Push(ByteSpan bytes);
  void SetPids(std::span<const uint32_t> pids) { selector_.SetPids(pids); }

  /// The writer's body. After a stop, before which the input is cut off, it writes all that the ring holds.
  void WriteUntil(platform::StopToken& stop);

 private:
  void Enqueue(ByteSpan bytes);
  /// False when the recording has ended.
  bool WriteHeld(PartWriter& parts, uint32_t least);
  bool WriteRegion(PartWriter& parts, ByteSpan region);
  void PassGaps(PartWriter& parts);
  void EndRunOfDrops(const PartWriter& parts);

  const RecordingPlan plan_;
  PacketSelector selector_;
  std::optional<CAesTsPacketCipher> cipher_;
  CRingBuffer ring_;
  platform::Event filling_{platform::Event::kAutoReset};
  StreamGaps gaps_;
  uint64_t taken_ = 0;  // By the ring; the input's own.
  // The writer's own.
  uint64_t written_ = 0;
  uint64_t dropped_in_run_ = 0;  // Passed since the writer last caught up with the input.
};

}  // namespace zvmp
