/*
 * Keeps a bounded queue of chunks and a reader's place in it, both by running number, so dropping
 * a chunk does not shift the reader.
 */
#include "tvcontrol/timeshift/position_index.h"

#include <algorithm>

namespace zvmp {

std::optional<Extent> CPositionIndex::AddIndexEntry(Extent chunk) {
  chunks_.push_back(std::move(chunk));
  // With a length of 3, adding chunk 3 drops chunk 0 and makes 1 the oldest.
  if (Count() <= length_) return std::nullopt;
  Extent dropped = std::move(chunks_.front());
  chunks_.pop_front();
  ++oldest_;
  return dropped;
}

std::optional<Extent> CPositionIndex::GetNextChunk(size_t most) {
  if (reading_ < oldest_ || delivered_ == At(reading_).size) {
    // A reader at 2 when the oldest is 5 goes on at 5.
    const int64_t next = std::max(reading_ + 1, oldest_);
    if (next > Newest()) return std::nullopt;
    reading_ = next;
    delivered_ = 0;
  }
  const Extent& chunk = At(reading_);
  Extent piece = {chunk.file, chunk.offset + delivered_, std::min(most, chunk.size - delivered_)};
  delivered_ += piece.size;
  return piece;
}

bool CPositionIndex::SeekBack(uint32_t chunks) {
  if (chunks > Count()) return false;
  // Going back by the full count lands just before the oldest chunk, so the next read starts with
  // the oldest.
  reading_ = Newest() - chunks;
  delivered_ = 0;
  return true;
}

uint32_t CPositionIndex::Lag() const {
  // The cap covers a reader whose chunk was dropped: at 2, with 5 to 9 held, it lags 5, not 7.
  return static_cast<uint32_t>(std::min<int64_t>(Newest() - reading_, Count()));
}

}  // namespace zvmp
