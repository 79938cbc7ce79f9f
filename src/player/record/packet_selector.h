// Picks a recording's packets out of a transport stream that may begin, and be cut, anywhere.
#pragma once

#include <array>
#include <bitset>

#include "platform/bytes.h"
#include "si/demux/demux_types.h"

namespace zvmp {

class PacketSelector {
 public:
  PacketSelector() { wanted_.set(); }

  /// None means all.
  void SetPids(std::span<const uint32_t> pids);

  /// Takes some bytes off the front of `input`, and answers the wanted packets that they complete, which are valid
  /// until the next call.
  ByteSpan Take(ByteSpan& input);

 private:
  static constexpr size_t kCapacity = 128 * si::kTsPacketSize;

  std::bitset<si::kPidCount> wanted_;
  bool in_sync_ = false;
  std::array<uint8_t, kCapacity> buffer_;
  ByteSpan undecided_;  // The end of what is in the buffer.
};

}  // namespace zvmp
