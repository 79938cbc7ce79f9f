// Datagrams on their way from the tuner to the engine.
#pragma once

#include <array>

#include "platform/bytes.h"
#include "platform/sync.h"

namespace zvmp {

/// A ring of buffers that are used again and again. Neither side waits for the other for more than `kPatience`.
class CSemaphoreQueue {
 public:
  static constexpr size_t kCapacity = 64;
  static constexpr size_t kLargestDatagram = 4096;
  static constexpr Milliseconds kPatience = 10ms;

  /// A longer datagram is cut. False for an empty one, and when the queue stays full.
  bool Push(ByteSpan datagram);
  /// The oldest datagram, which stays valid until the next `Pop`; empty when none comes.
  ByteSpan Pop();

  /// Marks the end of the stream.
  void End();
  /// True once after `End`, when everything has been read.
  bool TakeEnd();
  /// Forgets the datagrams and the end.
  void Clear();

 private:
  std::mutex mutex_;
  platform::Condition changed_;
  std::array<Bytes, kCapacity> ring_;
  size_t oldest_ = 0;
  size_t count_ = 0;
  Bytes read_buffer_;
  bool ended_ = false;
};

}  // namespace zvmp
