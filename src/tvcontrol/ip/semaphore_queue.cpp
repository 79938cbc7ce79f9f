/*
 * Passes datagrams from one thread to another through a ring under one mutex; Push, Pop and Clear
 * each signal changed_ to wake a side that waits.
 */
#include "tvcontrol/ip/semaphore_queue.h"

#include <utility>

namespace zvmp {

bool CSemaphoreQueue::Push(ByteSpan datagram) {
  std::unique_lock lock(mutex_);
  if (datagram.empty() || !changed_.Wait(lock, kPatience, [this] { return count_ < kCapacity; })) return false;
  const ByteSpan kept = datagram.first(std::min(datagram.size(), kLargestDatagram));
  // With the oldest in slot 60 and 10 held, the next goes to slot 70 % 64 = 6.
  ring_[(oldest_ + count_) % kCapacity].assign(kept.begin(), kept.end());
  ++count_;
  changed_.NotifyAll();
  return true;
}

ByteSpan CSemaphoreQueue::Pop() {
  std::unique_lock lock(mutex_);
  if (!changed_.Wait(lock, kPatience, [this] { return count_ > 0; })) return {};
  // The slot takes over the buffer that was read last, so its memory is used again.
  read_buffer_.swap(ring_[oldest_]);
  oldest_ = (oldest_ + 1) % kCapacity;
  --count_;
  changed_.NotifyAll();
  return read_buffer_;
}

void CSemaphoreQueue::End() {
  const std::lock_guard lock(mutex_);
  ended_ = true;
}

bool CSemaphoreQueue::TakeEnd() {
  const std::lock_guard lock(mutex_);
  return count_ == 0 && std::exchange(ended_, false);
}

void CSemaphoreQueue::Clear() {
  const std::lock_guard lock(mutex_);
  count_ = 0;
  ended_ = false;
  changed_.NotifyAll();
}

}  // namespace zvmp
