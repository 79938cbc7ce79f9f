// One transport-stream recording: selector, cipher and ring on the engine's side, and parts on the writer's.
#pragma once

#include "platform/thread.h"
#include "player/media_buffer.h"
#include "player/record/packet_selector.h"
#include "player/record/recording_plan.h"

namespace zvmp {

class TsRecording {
 public:
  /// Null when encryption is asked for and cannot be had.
  static std::shared_ptr<TsRecording> Create(RecordingPlan plan);
  TsRecording(RecordingPlan plan, std::optional<CAesTsPacketCipher> cipher);

  /// The input; the caller keeps these two from overlapping. It never waits: what the ring has no room for is
  /// dropped.
  void Push(ByteSpan bytes);
  void SetPids(std::span<const uint32_t> pids) { selector_.SetPids(pids); }

  /// The writer's body. After a stop, before which the input is cut off, it writes all that the ring holds.
  void WriteUntil(platform::StopToken& stop);

 private:
  void Enqueue(ByteSpan bytes);

  const RecordingPlan plan_;
  PacketSelector selector_;
  std::optional<CAesTsPacketCipher> cipher_;
  CRingBuffer ring_;
  platform::Event filling_{platform::Event::kAutoReset};
};

}  // namespace zvmp
