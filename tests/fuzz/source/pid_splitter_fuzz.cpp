// What a reader gets must depend neither on where the blocks were cut nor on who else is reading.

#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "source/tuner/pid_splitter.h"

namespace {

using namespace zvmp;

// The stream is taken by value because the splitter gets mutable blocks, and each run must start
// from the same bytes.
Bytes FirstReadersShare(Bytes stream, size_t block_size, size_t readers) {
  std::vector<source::PidSet> wanted(readers);
  // The first reader wants the even PIDs. A second one wants none, so the callback can ignore the
  // reader's index.
  for (uint32_t pid = 0; pid < 0x1FFF; pid += 2) wanted[0].Add(pid);
  source::PidSplitter splitter;
  Bytes share;
  for (size_t at = 0; at < stream.size(); at += block_size) {
    splitter.Split(MutableByteSpan(stream).subspan(at, std::min(block_size, stream.size() - at)), wanted,
                   [&](size_t, ByteSpan packets) { Append(share, packets); });
  }
  return share;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Bytes stream(data + 1, data + size);
  // Blocks are 1 to 766 bytes long. The seed's 90 gives 271, which is no multiple of 188, so
  // packets straddle the cuts.
  if (FirstReadersShare(stream, 1 + 3 * size_t{data[0]}, 1) != FirstReadersShare(stream, size, 2)) std::abort();
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  Bytes seed = {90};
  for (uint8_t pid = 0; pid < 6; ++pid) {
    Append(seed, Bytes{0x47, 0, pid, 0x10});
    seed.resize(seed.size() + 184, pid);
  }
  return {seed};
}
