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

// As long as the recorder's writer is waited for.
constexpr platform::Thread::Patience kStopPatience = {2s, u"[CSegmentBuffer::Stop] Still writing\n"};
constexpr platform::Thread::Patience kFilesPatience = {kStopPatience.time,
                                                       u"[CSegmentBuffer::Stop] The files do not close\n"};

}  // namespace

struct CSegmentBuffer::Store {
  explicit Store(const Kind& kind) : kind(kind), staging(kind.staging_size) {}

  void Run(platform::StopToken& stop) {
    while (true) {
      int32_t pulled = 0;
      {
        // A stop that has given up on the writer waits for the call out, after which there is none.
        const std::lock_guard lock(source_mutex);
        if (stop.Requested()) return;
        pulled = source(Room());
      }
      if (stop.Requested()) return;
      if (!Accept(pulled) && !stop.SleepFor(kind.idle_delay)) return;
    }
  }

  MutableByteSpan Room() { return MutableByteSpan(staging).subspan(staged); }

  bool Accept(int32_t pulled) {
    if (pulled > 0) staged += std::min(static_cast<size_t>(pulled), Room().size());
    if (pulled > 0 || pulled == kEndOfStream) source_ended = pulled < 0;

    if (staged > 0) {
      const ByteSpan chunk = ByteSpan(staging).first(staged);
      const Milliseconds now = platform::Now();
      const Verdict verdict = kind.acquire_chunk(chunk, now - last_chunk_time, params);
      if (verdict == Verdict::kStore) last_chunk_time = now;
      // What cannot be written goes out with the next chunk, if there is room and chunks may be joined.
      const bool stays = verdict == Verdict::kCollect ||
                         (verdict == Verdict::kStore && !WriteChunk(chunk) && kind.divisible && !Room().empty());
      if (!stays) staged = 0;
    }

    const std::lock_guard lock(mutex);
    complete = source_ended && staged == 0;
    if (!complete) end_reported = false;
    return pulled > 0;
  }

  bool WriteChunk(ByteSpan chunk) {
    if (!write_file || chunks_in_file == kChunksPerFile) {
      write_file = SegmentFile::Create(params.folder, sequence);
      write_offset = chunks_in_file = 0;
    }
    if (!write_file || !write_file->WriteAt(write_offset, chunk)) return false;

    std::optional<Extent> dropped;  // Outlasts the lock, as its file may go with it.
    const std::lock_guard lock(mutex);
    dropped = index.AddIndexEntry({write_file, write_offset, chunk.size()});
    write_offset += chunk.size();
    ++chunks_in_file;
    return true;
  }

  const Kind kind;
  TimeShiftParams params;
  std::mutex source_mutex;
  PullFunction source;

  // The writer's own.
  Bytes staging;
  size_t staged = 0;
  Milliseconds last_chunk_time{};
  bool source_ended = false;
  std::shared_ptr<SegmentFile> write_file;
  uint64_t write_offset = 0;
  uint32_t chunks_in_file = 0;
  uint32_t sequence = 0;

  mutable std::mutex mutex;
  CPositionIndex index;
  bool paused = false;
  bool complete = false;  // The source has ended, and all that it gave is in the index.
  bool end_reported = false;
};

CSegmentBuffer::CSegmentBuffer(const Kind& kind) : kind_(kind), store_(std::make_shared<Store>(kind)) {}

bool CSegmentBuffer::Open(const TimeShiftParams& params) {
  if (params.length == 0) return false;
  store_->params = params;
  store_->last_chunk_time = platform::Now();
  const std::lock_guard lock(store_->mutex);
  store_->index = CPositionIndex(params.length);
  return true;
}

void CSegmentBuffer::SetSource(PullFunction source) { store_->source = source; }

bool CSegmentBuffer::Start() {
  return writer_.Start(
      "zv-timeshift", [store = store_](platform::StopToken& stop) { store->Run(stop); }, platform::Priority::kHigh);
}

void CSegmentBuffer::Stop() {
  // The writer's end and that of its files, together.
  const platform::CallDeadline deadline(kStopPatience.time);
  writer_.StopWithin(kStopPatience);
  const auto emptied = std::make_shared<Store>(kind_);
  emptied->params = store_->params;
  emptied->source = store_->source;
  {
    // A writer that was let go may be calling out still, and calls out no more after this.
    const std::lock_guard lock(store_->source_mutex);
  }
  // Unless the writer still holds it, the old store goes now, and its files with it. Their close may wait as long
  // as a disk that does not answer, so it is made on a thread of its own, which is let go after the patience: on a
  // healthy disk the files are gone when this returns.
  platform::Thread ender;
  auto ends = [old = std::exchange(store_, emptied)](platform::StopToken&) mutable { old.reset(); };
  if (ender.Start("zv-close", std::move(ends))) ender.StopWithin(kFilesPatience);
}

bool CSegmentBuffer::WriteOnce() { return store_->Accept(store_->source(store_->Room())); }

int32_t CSegmentBuffer::Read(MutableByteSpan destination) {
  Store& store = *store_;
  std::optional<Extent> piece;
  {
    const std::lock_guard lock(store.mutex);
    if (store.paused) return 0;
    piece = store.index.GetNextChunk(kind_.divisible ? destination.size() : SIZE_MAX);
    if (!piece) return store.complete && !std::exchange(store.end_reported, true) ? kEndOfStream : 0;
  }
  const bool read =
      piece->size <= destination.size() && piece->file->ReadAt(piece->offset, destination.first(piece->size));
  return read ? static_cast<int32_t>(piece->size) : 0;
}

void CSegmentBuffer::SetPaused(bool paused) {
  const std::lock_guard lock(store_->mutex);
  store_->paused = paused;
}

bool CSegmentBuffer::SeekBack(uint32_t chunks) {
  const std::lock_guard lock(store_->mutex);
  if (!store_->index.SeekBack(chunks)) return false;
  store_->end_reported = false;
  return true;
}

uint32_t CSegmentBuffer::GetPosition() const {
  const std::lock_guard lock(store_->mutex);
  return store_->index.Lag();
}

uint32_t CSegmentBuffer::GetDuration() const {
  const std::lock_guard lock(store_->mutex);
  return store_->index.Count();
}

CTsSegmentBuffer::CTsSegmentBuffer()
    : CSegmentBuffer({kTsStagingSize, 5ms, true, [](ByteSpan staged, Milliseconds since_last_chunk, auto&) {
                        const bool due = since_last_chunk >= kTsChunkTime || staged.size() == kTsStagingSize;
                        return due ? Verdict::kStore : Verdict::kCollect;
                      }}) {}

CCmmbSegmentBuffer::CCmmbSegmentBuffer()
    : CSegmentBuffer(
          {kLargestFrame, 100ms, false, [](ByteSpan staged, Milliseconds, const TimeShiftParams& params) {
             const bool is_ours =
                 staged.size() > kFrameIdByte && (staged[kFrameIdByte] & kFrameIdMask) == params.frame_id;
             return is_ours ? Verdict::kStore : Verdict::kDiscard;
           }}) {}

}  // namespace zvmp
