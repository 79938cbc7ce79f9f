// Which chunks time shift holds, where they lie, and which of them the engine is reading.
#pragma once

#include <deque>
#include <optional>

#include "tvcontrol/timeshift/segment_file.h"

namespace zvmp {

/// A chunk, or a piece of one. A file lasts until the last extent in it is dropped.
struct Extent {
  std::shared_ptr<SegmentFile> file;
  uint64_t offset = 0;
  size_t size = 0;
};

/// Chunks are numbered from the start of the recording, so the reader's place means the same whatever is added or
/// dropped. It has no lock of its own.
class CPositionIndex {
 public:
  explicit CPositionIndex(uint32_t length = 0) : length_(length) {}

  /// Answers the oldest chunk when that has to make room.
  std::optional<Extent> AddIndexEntry(Extent chunk);
  /// What follows the last piece: at most `most` bytes, and all from one chunk. A reader whose chunk has expired
  /// goes on with the oldest. Nothing when all has been read.
  std::optional<Extent> GetNextChunk(size_t most);
  /// To the start of the chunk that far behind the newest. False when fewer are held.
  bool SeekBack(uint32_t chunks);

  uint32_t Count() const { return static_cast<uint32_t>(chunks_.size()); }
  /// How many chunks are newer than the one being read.
  uint32_t Lag() const;

 private:
  int64_t Newest() const { return oldest_ + Count() - 1; }
  const Extent& At(int64_t number) const { return chunks_[static_cast<size_t>(number - oldest_)]; }

  uint32_t length_;
  std::deque<Extent> chunks_;
  int64_t oldest_ = 0;
  int64_t reading_ = -1;
  size_t delivered_ = 0;
};

}  // namespace zvmp
