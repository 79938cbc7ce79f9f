// What a piece of broadcast input may cost to decode.
#pragma once

#include <cstddef>

namespace zvmp::esg {

/// The most that one fragment may unpack to, and the most text that it may yield.
inline constexpr size_t kMaxFragmentBytes = 4 << 20;
inline constexpr size_t kMaxFragmentNodes = 1 << 14;
/// All that a container's 24-bit pointer and length can reach, and so the limit of every object.
inline constexpr size_t kMaxContainerBytes = 32 << 20;

/// A stock of nodes and bytes. Once a request has been refused, every later one is.
class Budget {
 public:
  /// What is taken from this budget is taken from `whole` too.
  Budget(size_t nodes, size_t bytes, Budget* whole = nullptr) : nodes_(nodes), bytes_(bytes), whole_(whole) {}
  static Budget ForFragment(Budget* whole = nullptr) { return {kMaxFragmentNodes, kMaxFragmentBytes, whole}; }

  bool TakeNode() { return Take(1, 0); }
  bool TakeBytes(size_t count) { return Take(0, count); }
  /// For bytes that were already read through: when this budget refuses them, `whole` pays for them all the same,
  /// so that many parts cannot each do the same refused work for free.
  bool TakeScannedBytes(size_t count) {
    if (spent_ || count <= bytes_) return TakeBytes(count);
    if (whole_) whole_->TakeBytes(count);
    spent_ = true;
    return false;
  }
  bool Spent() const { return spent_; }

 private:
  bool Take(size_t nodes, size_t bytes) {
    spent_ = spent_ || nodes > nodes_ || bytes > bytes_ || (whole_ && !whole_->Take(nodes, bytes));
    if (spent_) return false;
    nodes_ -= nodes;
    bytes_ -= bytes;
    return true;
  }

  size_t nodes_;
  size_t bytes_;
  Budget* whole_;
  bool spent_ = false;
};

}  // namespace zvmp::esg
