#include "player/record/ts_recording.h"

#include "player/record/part_writer.h"

namespace zvmp {
namespace {

// The ring takes whole packets, and with a cipher whole units. Its size and each write are whole units too, so that
// a file that is cut short between two writes, as when the host is killed, ends on a packet that plays.
constexpr uint32_t kRingSize = (1 << 20) / kCipherUnitSize * kCipherUnitSize;
constexpr uint32_t kWriteSize = (32 << 10) / kCipherUnitSize * kCipherUnitSize;
constexpr Milliseconds kWriteInterval = 100ms;
// A stream that is fast enough to get here within the interval wakes the writer.
constexpr uint32_t kWakeLevel = kRingSize / 4;

}  // namespace

std::shared_ptr<TsRecording> TsRecording::Create(RecordingPlan plan) {
  if (!plan.encrypt) {
    plan.key.reset();
    return std::make_shared<TsRecording>(std::move(plan), std::nullopt);
  }
  if (!plan.key) plan.key = RecordingKey::Draw();
  auto cipher = plan.key ? CAesTsPacketCipher::Create(*plan.key) : std::nullopt;
  return cipher ? std::make_shared<TsRecording>(std::move(plan), std::move(cipher)) : nullptr;
}

TsRecording::TsRecording(RecordingPlan plan, std::optional<CAesTsPacketCipher> cipher)
    : plan_(std::move(plan)), cipher_(std::move(cipher)), ring_(kRingSize) {
  SetPids(plan_.pids);
}

void TsRecording::Push(ByteSpan bytes) {
  if (!plan_.has_packets) return Enqueue(bytes);
  while (!bytes.empty()) Enqueue(selector_.Take(bytes));
}

void TsRecording::Enqueue(ByteSpan bytes) {
  if (bytes.empty() || (cipher_ && Failed(cipher_->Process(bytes, &bytes)))) return;
  ring_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (ring_.GetCount() >= kWakeLevel) filling_.Set();
}

void TsRecording::WriteUntil(platform::StopToken& stop) {
  PartWriter parts(plan_);
  for (bool running = true; running;) {
    stop.WaitFor(filling_, kWriteInterval);
    running = !stop.Requested();
    const uint32_t least = running ? kWriteSize : 1;
    for (uint32_t held = 0; (held = ring_.GetCount()) >= least; ring_.GetReadRegion(true, 0)) {
      if (!parts.WriteChunk(ring_.GetReadRegion(false, std::min(held, kWriteSize)))) return parts.Close();
    }
  }
  parts.Close();
}

}  // namespace zvmp
