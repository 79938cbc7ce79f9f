// Cuts a transport stream into packets and gives each reader the PIDs that it asked for.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>

#include "platform/bytes.h"

namespace zvmp::source {

inline constexpr size_t kTsPacketSize = 188;
/// The most that is read or delivered at once.
inline constexpr size_t kTunerBlockSize = 512 * kTsPacketSize;

class PidSet {
 public:
  /// `kWholeStreamPid` adds them all. Null packets are never wanted.
  void Add(uint32_t pid);
  /// Whether the packet is sound and has one of the PIDs (ISO/IEC 13818-1, 2.4.3.2).
  bool Wants(const uint8_t* packet) const {
    const uint32_t header = static_cast<uint32_t>(packet[1] << 8 | packet[2]);
    return ((header & kTransportError) == 0) & pids_[header & kNullPid];
  }

 private:
  static constexpr uint32_t kTransportError = 0x8000;
  static constexpr uint32_t kNullPid = 0x1FFF;

  std::bitset<kNullPid + 1> pids_;
};

class PidSplitter {
 public:
  /// Calls `deliver(index of the reader, packets)` with at most `kTunerBlockSize` bytes. A packet that the block
  /// leaves unfinished is completed by the next. For a single reader the packets are gathered in `block` itself.
  template <typename Deliver>
  void Split(MutableByteSpan block, std::span<const PidSet> readers, Deliver deliver) {
    while (!block.empty()) {
      MutableByteSpan piece = block.first(std::min(block.size(), kTunerBlockSize));
      block = block.subspan(piece.size());
      if (carry_size_ > 0) {
        if (!CompleteCarry(piece)) return;
        Distribute(carry_, readers, deliver);
      }
      KeepCarry(Distribute(piece, readers, deliver));
    }
  }

  void DropCarry() { carry_size_ = 0; }

 private:
  struct Selection {
    ByteSpan packets;
    ByteSpan unfinished;
  };

  /// `data` is no longer than `kTunerBlockSize`; `output` may be its beginning.
  static Selection Select(ByteSpan data, const PidSet& wanted, uint8_t* output);

  template <typename Deliver>
  ByteSpan Distribute(MutableByteSpan data, std::span<const PidSet> readers, Deliver& deliver) {
    if (readers.empty()) return Select(data, {}, nullptr).unfinished;
    if (readers.size() > 1) output_.resize(kTunerBlockSize);
    Selection selection;
    for (size_t reader = 0; reader < readers.size(); ++reader) {
      selection = Select(data, readers[reader], readers.size() == 1 ? data.data() : output_.data());
      if (!selection.packets.empty()) deliver(reader, selection.packets);
    }
    return selection.unfinished;
  }

  /// Takes what the carry lacks off the front of `piece`; false when that was not enough.
  bool CompleteCarry(MutableByteSpan& piece);
  void KeepCarry(ByteSpan unfinished);

  std::array<uint8_t, kTsPacketSize> carry_ = {};
  size_t carry_size_ = 0;
  Bytes output_;
};

}  // namespace zvmp::source
