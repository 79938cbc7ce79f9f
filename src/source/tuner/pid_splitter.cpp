#include "source/tuner/pid_splitter.h"

#include <cstring>

#include "zvmp/source_device.h"

namespace zvmp::source {
namespace {

constexpr uint8_t kSyncByte = 0x47;

// A `memmove` to a lower address, in pieces of the size of a vector register and without the call.
void MovePacketDown(uint8_t* to, const uint8_t* from) {
  constexpr size_t kPiece = 16;
  constexpr size_t kLastPiece = kTsPacketSize - kPiece;
  uint8_t last[kPiece];
  std::memcpy(last, from + kLastPiece, kPiece);
#pragma GCC unroll 11
  for (size_t at = 0; at < kLastPiece; at += kPiece) std::memmove(to + at, from + at, kPiece);
  std::memcpy(to + kLastPiece, last, kPiece);
}

}  // namespace

void PidSet::Add(uint32_t pid) {
  if (pid == kWholeStreamPid) {
    pids_.set().reset(kNullPid);
  } else if (pid < kNullPid) {
    pids_.set(pid);
  }
}

PidSplitter::Selection PidSplitter::Select(ByteSpan data, const PidSet& wanted, uint8_t* output) {
  const uint8_t* at = data.data();
  const uint8_t* const end = at + data.size();
  // Which packet is wanted cannot be foreseen, so they are listed without a branch and moved afterwards.
  const uint8_t* kept[kTunerBlockSize / kTsPacketSize + 1];
  size_t count = 0;
  while (static_cast<size_t>(end - at) >= kTsPacketSize) {
    if (*at != kSyncByte) [[unlikely]] {
      ++at;
      continue;
    }
    kept[count] = at;
    count += wanted.Wants(at);
    at += kTsPacketSize;
  }
  size_t filled = 0;
  for (const uint8_t* packet : std::span(kept, count)) {
    if (packet != output + filled) MovePacketDown(output + filled, packet);
    filled += kTsPacketSize;
  }
  return {{output, filled}, {std::find(at, end, kSyncByte), end}};
}

bool PidSplitter::CompleteCarry(MutableByteSpan& piece) {
  const size_t taken = std::min(piece.size(), kTsPacketSize - carry_size_);
  std::ranges::copy(piece.first(taken), carry_.begin() + carry_size_);
  piece = piece.subspan(taken);
  carry_size_ += taken;
  return carry_size_ == kTsPacketSize;
}

void PidSplitter::KeepCarry(ByteSpan unfinished) {
  std::ranges::copy(unfinished, carry_.begin());
  carry_size_ = unfinished.size();
}

}  // namespace zvmp::source
