#include "tvcontrol/timeshift/segment_buffer.h"

#include "si/demux/demux_types.h"
#include "tvcontrol/stream_pipe.h"

namespace zvmp {
namespace {

constexpr Milliseconds kTsChunkTime = 1s;
// In whole packets, so that a chunk that fills it ends on one.
constexpr size_t kTsStagingSize = (5 << 20) / si::kTsPacketSize * si::kTsPacketSize;

// GY/T 220.2, the multiplex frame header.
constexpr size_t kFrameIdByte = 6;
constexpr uint8_t kFrameIdMask = 0x3F;

}  // namespace

bool CSegmentBuffer::Open(const TimeShiftParams& params) {
  if (params.length == 0) return false;
  params_ = params;
  last_chunk_time_ = platform::Now();
  const std::lock_guard lock(mutex_);
  index_ = CPositionIndex(params.length);
  return true;
}

bool CSegmentBuffer::Start() {
  return writer_.Start("zv-timeshift", [this](platform::StopToken& stop) { Run(stop); }, platform::Priority::kHigh);
}

void CSegmentBuffer::Stop() {
  writer_.Stop();
  staged_ = 0;
  source_ended_ = false;
  write_file_ = nullptr;
  sequence_ = 0;

  CPositionIndex emptied;
  const std::lock_guard lock(mutex_);
  std::swap(index_, emptied);
  paused_ = complete_ = end_reported_ = false;
}

void CSegmentBuffer::Run(platform::StopToken& stop) {
  while (true) {
    const int32_t pulled = source_(Room());
    // The source may have let go of its owner, and so of this store.
    if (stop.Requested()) return;
    if (!Accept(pulled) && !stop.SleepFor(kind_.idle_delay)) return;
  }
}

bool CSegmentBuffer::Accept(int32_t pulled) {
  if (pulled > 0) staged_ += std::min(static_cast<size_t>(pulled), Room().size());
  if (pulled > 0 || pulled == kEndOfStream) source_ended_ = pulled < 0;

  if (staged_ > 0) {
    const ByteSpan staged = ByteSpan(staging_).first(staged_);
    const Milliseconds now = platform::Now();
    const Verdict verdict = AcquireChunk(staged, now - last_chunk_time_);
    if (verdict == Verdict::kStore) last_chunk_time_ = now;
    // What cannot be written goes out with the next chunk, if there is room and chunks may be joined.
    const bool stays = verdict == Verdict::kCollect ||
                       (verdict == Verdict::kStore && !WriteChunk(staged) && kind_.divisible && !Room().empty());
    if (!stays) staged_ = 0;
  }

  const std::lock_guard lock(mutex_);
  complete_ = source_ended_ && staged_ == 0;
  if (!complete_) end_reported_ = false;
  return pulled > 0;
}

bool CSegmentBuffer::WriteChunk(ByteSpan chunk) {
  if (!write_file_ || chunks_in_file_ == kChunksPerFile) {
    write_file_ = SegmentFile::Create(params_.folder, sequence_);
    write_offset_ = chunks_in_file_ = 0;
  }
  if (!write_file_ || !write_file_->WriteAt(write_offset_, chunk)) return false;

  std::optional<Extent> dropped;  // Outlasts the lock, as its file may go with it.
  const std::lock_guard lock(mutex_);
  dropped = index_.AddIndexEntry({write_file_, write_offset_, chunk.size()});
  write_offset_ += chunk.size();
  ++chunks_in_file_;
  return true;
}

int32_t CSegmentBuffer::Read(MutableByteSpan destination) {
  std::optional<Extent> piece;
  {
    const std::lock_guard lock(mutex_);
    if (paused_) return 0;
    piece = index_.GetNextChunk(kind_.divisible ? destination.size() : SIZE_MAX);
    if (!piece) return complete_ && !std::exchange(end_reported_, true) ? kEndOfStream : 0;
  }
  const bool read =
      piece->size <= destination.size() && piece->file->ReadAt(piece->offset, destination.first(piece->size));
  return read ? static_cast<int32_t>(piece->size) : 0;
}

void CSegmentBuffer::SetPaused(bool paused) {
  const std::lock_guard lock(mutex_);
  paused_ = paused;
}

bool CSegmentBuffer::SeekBack(uint32_t chunks) {
  const std::lock_guard lock(mutex_);
  if (!index_.SeekBack(chunks)) return false;
  end_reported_ = false;
  return true;
}

uint32_t CSegmentBuffer::GetPosition() const {
  const std::lock_guard lock(mutex_);
  return index_.Lag();
}

uint32_t CSegmentBuffer::GetDuration() const {
  const std::lock_guard lock(mutex_);
  return index_.Count();
}

CTsSegmentBuffer::CTsSegmentBuffer() : CSegmentBuffer({kTsStagingSize, 5ms, true}) {}

CSegmentBuffer::Verdict CTsSegmentBuffer::AcquireChunk(ByteSpan staged, Milliseconds since_last_chunk) const {
  return since_last_chunk >= kTsChunkTime || staged.size() == kTsStagingSize ? Verdict::kStore : Verdict::kCollect;
}

CCmmbSegmentBuffer::CCmmbSegmentBuffer() : CSegmentBuffer({kLargestFrame, 100ms, false}) {}

CSegmentBuffer::Verdict CCmmbSegmentBuffer::AcquireChunk(ByteSpan staged, Milliseconds) const {
  const bool is_ours = staged.size() > kFrameIdByte && (staged[kFrameIdByte] & kFrameIdMask) == Params().frame_id;
  return is_ours ? Verdict::kStore : Verdict::kDiscard;
}

}  // namespace zvmp
