#include "player/record/ts_recording.h"

#include "platform/log.h"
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
  const auto size = static_cast<uint32_t>(bytes.size());
  if (Succeeded(ring_.Write(bytes.data(), size))) {
    taken_ += size;
  } else {
    gaps_.Add(taken_, size);
  }
  if (ring_.GetCount() >= kWakeLevel) filling_.Set();
}

void TsRecording::WriteUntil(platform::StopToken& stop) {
  PartWriter parts(plan_);
  for (bool running = true; running;) {
    stop.WaitFor(filling_, kWriteInterval);
    running = !stop.Requested();
    if (!WriteHeld(parts, running ? kWriteSize : 1)) running = false;
    // The writer has caught up with the input, less than a write behind, or the recording ends: a run of drops, if
    // there was one, is over, unless a gap is still ahead.
    if (!running || gaps_.Next() == UINT64_MAX) EndRunOfDrops(parts);
  }
  parts.Close();
}

bool TsRecording::WriteHeld(PartWriter& parts, uint32_t least) {
  for (uint32_t held = 0; (held = ring_.GetCount()) >= least; ring_.GetReadRegion(true, 0)) {
    if (!WriteRegion(parts, ring_.GetReadRegion(false, std::min(held, kWriteSize)))) return false;
  }
  PassGaps(parts);
  return true;
}

// In pieces that end where the gaps are, so that each is booked with the part that holds the bytes before it.
bool TsRecording::WriteRegion(PartWriter& parts, ByteSpan region) {
  for (PassGaps(parts); !region.empty(); PassGaps(parts)) {
    const ByteSpan piece =
        region.first(static_cast<size_t>(std::min<uint64_t>(region.size(), gaps_.Next() - written_)));
    if (!parts.WriteChunk(piece)) return false;
    written_ += piece.size();
    region = region.subspan(piece.size());
  }
  return true;
}

void TsRecording::PassGaps(PartWriter& parts) {
  const uint64_t dropped = gaps_.TakeUpTo(written_);
  parts.Dropped(dropped);
  dropped_in_run_ += dropped;
}

// Once for each run, however many gaps it left: a disk that is only a little too slow would leave one at each turn.
void TsRecording::EndRunOfDrops(const PartWriter& parts) {
  if (const uint64_t dropped = std::exchange(dropped_in_run_, 0); dropped != 0) {
    DebugLog(u"[TsRecording] The writer of %s fell behind: %u bytes of the stream were dropped\n", parts.Name(),
             dropped);
  }
}

void StreamGaps::Add(uint64_t place, uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (!gaps_.empty() && gaps_.back().place == place) {
    gaps_.back().bytes += bytes;
  } else {
    gaps_.push_back({place, bytes});
  }
}

uint64_t StreamGaps::Next() const {
  const std::lock_guard lock(mutex_);
  return gaps_.empty() ? UINT64_MAX : gaps_.front().place;
}

uint64_t StreamGaps::TakeUpTo(uint64_t place) {
  const std::lock_guard lock(mutex_);
  uint64_t bytes = 0;
  for (; !gaps_.empty() && gaps_.front().place <= place; gaps_.pop_front()) bytes += gaps_.front().bytes;
  return bytes;
}

}  // namespace zvmp
