#include "source/tuner/pid_splitter.h"

#include <cstring>

#include "zvmp/source_device.h"

namespace zvmp::source {
namespace {

constexpr uint8_t kSyncByte = 0x47;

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
  const auto has_packet = [&] { return static_cast<size_t>(end - at) >= kTsPacketSize; };
  size_t filled = 0;
  while (has_packet()) {
    // Neighbours move together, and not at all while nothing before them was dropped.
    const uint8_t* const run = at;
    while (has_packet() && *at == kSyncByte && wanted.Wants(at)) at += kTsPacketSize;
    if (const auto size = static_cast<size_t>(at - run); size > 0) {
      if (output + filled != run) std::memmove(output + filled, run, size);
      filled += size;
    } else {
      at += *at == kSyncByte ? kTsPacketSize : 1;
    }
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
