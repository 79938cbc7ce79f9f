/*
 * Filters a transport stream within one fixed buffer: `Take` puts new input behind the bytes that
 * the last call left undecided, finds where packets begin, and packs the wanted ones at the front.
 */
#include "player/record/packet_selector.h"

#include <algorithm>
#include <cstring>

namespace zvmp {
namespace {

using si::kTsPacketSize;
using si::kTsSyncByte;

// One sync byte proves little: every second packet has that value somewhere in its payload.
constexpr size_t kProofSize = 2 * kTsPacketSize + 1;

bool BeginsThreePackets(ByteSpan bytes) {
  return bytes[0] == kTsSyncByte && bytes[kTsPacketSize] == kTsSyncByte && bytes[2 * kTsPacketSize] == kTsSyncByte;
}

size_t PidOf(ByteSpan packet) { return (size_t{packet[1]} << 8 | packet[2]) % si::kPidCount; }

}  // namespace

// PIDs out of range are skipped, so a list of nothing else selects all packets.
void PacketSelector::SetPids(std::span<const uint32_t> pids) {
  wanted_.reset();
  for (const uint32_t pid : pids) {
    if (pid < wanted_.size()) wanted_.set(pid);
  }
  if (wanted_.none()) wanted_.set();
}

ByteSpan PacketSelector::Take(ByteSpan& input) {
  const size_t held = undecided_.size();
  const size_t taken = std::min(input.size(), kCapacity - held);
  if (held > 0) std::memmove(buffer_.data(), undecided_.data(), held);
  std::copy_n(input.data(), taken, buffer_.data() + held);
  input = input.subspan(taken);

  ByteSpan rest(buffer_.data(), held + taken);
  uint8_t* end = buffer_.data();
  while (rest.size() >= (in_sync_ ? kTsPacketSize : kProofSize)) {
    // A missing sync byte drops the alignment; the search then advances byte by byte until three
    // packets line up again.
    in_sync_ = in_sync_ ? rest[0] == kTsSyncByte : BeginsThreePackets(rest);
    if (in_sync_ && wanted_[PidOf(rest)]) {
      // `end` never passes `rest`, so no unread byte is overwritten.
      if (end != rest.data()) std::memmove(end, rest.data(), kTsPacketSize);
      end += kTsPacketSize;
    }
    rest = rest.subspan(in_sync_ ? kTsPacketSize : 1);
  }
  undecided_ = rest;
  return {buffer_.data(), end};
}

}  // namespace zvmp
