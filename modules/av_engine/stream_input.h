#pragma once

#include <functional>
#include <mutex>

#include "input.h"
#include "platform/sync.h"
#include "player_link.h"

namespace zvmp::av {

/// A stream that the player pushes or that is pulled from it, kept in a window that slides along it. To read
/// outside the window of a stream of known length, it asks the player to move the source.
class StreamInput final : public Input {
 public:
  explicit StreamInput(const PlayerLink& player) : player_(player) {}

  size_t Read(uint64_t offset, MutableByteSpan buffer) override;
  std::optional<uint64_t> Size() const override;

  /// Empties the window for a stream that starts anew.
  void Reset();
  /// Makes `offset`, as the present reader counts, offset 0 for a new demuxer; or the first byte that the window
  /// still holds, when it has moved past that.
  void StartAt(uint64_t offset);
  /// Ends the present read and all others until `Reset`.
  void Abort();
  void SetLength(std::optional<uint64_t> length);
  /// Asked by a read each time before it waits for the player; a read that it answers true for ends as though the
  /// input had ended. Only the reader's thread sets it, and it may be empty.
  void SetInterruption(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }

  /// The number of bytes taken.
  size_t Push(ByteSpan data);
  void PushEnd();
  /// What is pushed from now on lies at the offset that was asked for, or else at 0.
  void PushFlush();
  /// For a move of the source that the player makes unasked: the offset that it is to use, given a guess.
  uint64_t PrepareMove(uint64_t guess);

 private:
  size_t Store(ByteSpan data);
  size_t CopyOut(uint64_t offset, MutableByteSpan buffer);
  bool IsInterrupted(std::unique_lock<std::mutex>& lock) const;
  void Pull(std::unique_lock<std::mutex>& lock);

  const PlayerLink& player_;
  ByteSpan pulled_;                    // What the window had no room for. Only the reader touches it.
  std::function<bool()> interrupted_;  // Likewise.

  mutable std::mutex mutex_;
  platform::Condition changed_;
  Bytes ring_;
  uint64_t begin_ = 0;
  uint64_t end_ = 0;
  uint64_t origin_ = 0;
  uint64_t reading_at_ = 0;
  std::optional<uint64_t> length_;
  uint64_t move_to_ = 0;
  int moves_pending_ = 0;  // While there are any, what arrives is from the old place.
  bool ended_ = false;
  bool aborted_ = false;
};

}  // namespace zvmp::av
