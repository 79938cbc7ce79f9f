#include "stream_input.h"

#include <algorithm>
#include <utility>

namespace zvmp::av {
namespace {

// The other half stays behind the reader, for files whose audio and video lie some way apart.
constexpr size_t kWindowSize = 4 << 20;
constexpr size_t kMostAhead = kWindowSize / 2;
// Bytes that arrive sooner than the answer to a new request would.
constexpr uint64_t kMostSkipped = 256 << 10;
constexpr Milliseconds kRetryTime = 5ms;

}  // namespace

size_t StreamInput::Read(uint64_t offset, MutableByteSpan buffer) {
  std::unique_lock lock(mutex_);
  reading_at_ = offset += origin_;
  while (!aborted_ && !(length_ && offset >= *length_)) {
    if (offset >= begin_ && offset < end_) return CopyOut(offset, buffer);
    if (moves_pending_ > 0) {
      changed_.Wait(lock, kForever, [this] { return aborted_ || moves_pending_ == 0; });
    } else if (offset >= end_ &&
               ended_) {  // NOLINT(bugprone-branch-clone): the last branch ends for another reason
      break;
    } else if (offset >= end_ && (!length_ || offset - end_ <= kMostSkipped)) {
      if (IsInterrupted(lock)) break;
      Pull(lock);
    } else if (length_) {
      move_to_ = offset;
      ++moves_pending_;
      lock.unlock();
      player_.Raise(EngineEvent::kSeekSource, static_cast<uint32_t>(offset));
      lock.lock();
    } else {
      break;
    }
  }
  return 0;
}

bool StreamInput::IsInterrupted(std::unique_lock<std::mutex>& lock) const {
  if (!interrupted_) return false;
  lock.unlock();
  const bool interrupted = interrupted_();
  lock.lock();
  return interrupted;
}

void StreamInput::Pull(std::unique_lock<std::mutex>& lock) {
  const uint64_t old_end = end_;
  if (pulled_.empty()) {
    lock.unlock();
    const PlayerLink::Block block = player_.ReadStream();
    lock.lock();
    // A pushed stream has its own end marker.
    if (!block && !length_) ended_ = true;
    pulled_ = block.value_or(ByteSpan());
  }
  pulled_ = pulled_.subspan(Store(pulled_));
  changed_.Wait(lock, kRetryTime, [&] { return aborted_ || ended_ || end_ != old_end; });
}

size_t StreamInput::Store(ByteSpan data) {
  const uint64_t ahead = end_ - std::min(end_, reading_at_);
  const auto count =
      static_cast<size_t>(std::min<uint64_t>(data.size(), kMostAhead - std::min<uint64_t>(ahead, kMostAhead)));
  if (count == 0) return 0;
  ring_.resize(kWindowSize);
  const size_t at = end_ % kWindowSize;
  const size_t before_wrap = std::min(count, kWindowSize - at);
  std::copy_n(data.begin(), before_wrap, &ring_[at]);
  std::ranges::copy(data.subspan(before_wrap, count - before_wrap), ring_.begin());
  end_ += count;
  if (end_ - begin_ > kWindowSize) begin_ = end_ - kWindowSize;
  return count;
}

size_t StreamInput::CopyOut(uint64_t offset, MutableByteSpan buffer) {
  const size_t at = offset % kWindowSize;
  const size_t count = std::min({buffer.size(), kWindowSize - at, static_cast<size_t>(end_ - offset)});
  std::copy_n(&ring_[at], count, buffer.begin());
  reading_at_ = offset + count;
  return count;
}

std::optional<uint64_t> StreamInput::Size() const {
  const std::lock_guard lock(mutex_);
  return length_;
}

void StreamInput::Reset() {
  const std::lock_guard lock(mutex_);
  pulled_ = {};
  begin_ = end_ = origin_ = reading_at_ = move_to_ = 0;
  moves_pending_ = 0;
  ended_ = aborted_ = false;
}

void StreamInput::StartAt(uint64_t offset) {
  const std::lock_guard lock(mutex_);
  origin_ = std::clamp(origin_ + offset, begin_, std::max(begin_, reading_at_));
}

void StreamInput::Abort() {
  const std::lock_guard lock(mutex_);
  aborted_ = true;
  changed_.NotifyAll();
}

void StreamInput::SetLength(std::optional<uint64_t> length) {
  const std::lock_guard lock(mutex_);
  length_ = length;
}

size_t StreamInput::Push(ByteSpan data) {
  const std::lock_guard lock(mutex_);
  changed_.NotifyAll();
  return moves_pending_ > 0 ? 0 : Store(data);
}

void StreamInput::PushEnd() {
  const std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.NotifyAll();
}

void StreamInput::PushFlush() {
  const std::lock_guard lock(mutex_);
  // A stream that is read in order simply goes on with the new data.
  if (moves_pending_ == 0) move_to_ = length_ ? 0 : reading_at_;
  moves_pending_ = std::max(moves_pending_ - 1, 0);
  begin_ = end_ = move_to_;
  ended_ = false;
  changed_.NotifyAll();
}

uint64_t StreamInput::PrepareMove(uint64_t guess) {
  const std::lock_guard lock(mutex_);
  // Two moves under way go to one place, so that it does not matter which of them the player makes last.
  if (moves_pending_++ == 0) move_to_ = guess;
  return move_to_;
}

}  // namespace zvmp::av
