#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "platform/bytes.h"

namespace zvmp::si {

/// Puts together something that arrives in pieces, without allocating.
template <size_t kCapacity>
class GatherBuffer {
 public:
  bool Empty() const { return size_ == 0; }
  ByteSpan Held() const { return {bytes_.data(), size_}; }
  void Clear() { size_ = 0; }

  /// Empties the buffer; what it held stays readable until the next fill.
  ByteSpan Take() { return {bytes_.data(), std::exchange(size_, 0)}; }

  /// Moves bytes from the front of `input` until `size` are held, and tells whether they are.
  bool FillTo(size_t size, ByteSpan& input) {
    assert(size <= kCapacity);
    if (size_ >= size) return true;
    const size_t count = std::min(size - size_, input.size());
    std::copy_n(input.begin(), count, bytes_.begin() + size_);
    size_ += count;
    input = input.subspan(count);
    return size_ == size;
  }

  void Assign(ByteSpan bytes) {
    Clear();
    FillTo(bytes.size(), bytes);
  }

 private:
  std::array<uint8_t, kCapacity> bytes_;  // Not cleared: only what was filled is read, and filters are made often.
  size_t size_ = 0;
};

}  // namespace zvmp::si
