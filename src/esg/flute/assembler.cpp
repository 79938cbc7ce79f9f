/*
 * Gathers the payloads of unfinished objects and joins them in key order, under one limit for all
 * lists that share a PendingData. Insert updates the shared total and queue, and clears the lists
 * at the front while the total is too high. Take and Clear give a list's share back.
 */
#include "esg/flute/assembler.h"

#include <algorithm>

namespace zvmp::esg {

void ReceivedRangeList::Insert(uint64_t key, ByteSpan payload) {
  const auto held = ranges_.find(key);
  const size_t held_bytes = held == ranges_.end() ? 0 : held->second.size();
  // An empty payload ends here too, so no range is ever empty.
  if (payload.size() <= held_bytes) return;

  // What can fail comes first, so that the counts stay true.
  std::list<ReceivedRangeList*> newcomer(ranges_.empty() ? 1 : 0, this);
  const size_t cost_before = Cost();
  ranges_.insert_or_assign(key, ToBytes(payload));
  if (!newcomer.empty()) place_ = newcomer.begin();
  // Splicing keeps the node itself, so place_ stays valid for Clear.
  pending_.oldest_first_.splice(pending_.oldest_first_.end(), newcomer);
  bytes_received_ += payload.size() - held_bytes;
  pending_.held_ += Cost() - cost_before;

  while (pending_.held_ > pending_.limit_) pending_.oldest_first_.front()->Clear();
}

Bytes ReceivedRangeList::Take(size_t length) {
  Bytes joined;
  joined.reserve(std::min(length, bytes_received_));
  for (const auto& [key, payload] : ranges_) {
    Append(joined, ByteSpan(payload).first(std::min(payload.size(), length - joined.size())));
  }
  Clear();
  return joined;
}

void ReceivedRangeList::Clear() {
  if (ranges_.empty()) return;
  pending_.held_ -= Cost();
  pending_.oldest_first_.erase(place_);
  ranges_.clear();
  bytes_received_ = 0;
}

size_t ReceivedRangeList::Cost() const {
  // Or a flood of one-byte payloads would take a hundred times the limit.
  constexpr size_t kBytesPerRange = 128;
  return bytes_received_ + ranges_.size() * kBytesPerRange;
}

}  // namespace zvmp::esg
