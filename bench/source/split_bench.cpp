#include <cstring>
#include <random>

#include "source/tuner/pid_splitter.h"
#include "support/allocations.h"
#include "support/ratio.h"

namespace zvmp::source {
namespace {

constexpr size_t kBlocks = 128;
constexpr uint32_t kServices = 4;

// The services' packets are mixed at random, so that no branch can be foreseen.
const Bytes& Multiplex() {
  static const Bytes multiplex = [] {
    Bytes bytes(kBlocks * kTunerBlockSize, 0xA5);
    std::minstd_rand random;
    for (size_t at = 0; at < bytes.size(); at += kTsPacketSize) {
      std::ranges::copy(Bytes{0x47, 0x01, static_cast<uint8_t>(random() % kServices), 0x10}, &bytes[at]);
    }
    return bytes;
  }();
  return multiplex;
}

// Copies each block into one buffer, as a read does, and hands that on.
template <typename Use>
void ForEachBlock(Bytes& buffer, Use use) {
  for (size_t at = 0; at < Multiplex().size(); at += kTunerBlockSize) {
    std::memcpy(buffer.data(), &Multiplex()[at], kTunerBlockSize);
    benchmark::ClobberMemory();
    use(buffer);
  }
}

void Copy(benchmark::State& state) {
  Bytes buffer(kTunerBlockSize);
  for (auto _ : state) ForEachBlock(buffer, [](Bytes& block) { benchmark::DoNotOptimize(block.data()); });
}

PidSet Services(uint32_t count) {
  PidSet wanted;
  for (uint32_t service = 0; service < count; ++service) wanted.Add(0x100 + service);
  return wanted;
}

void SplitAll(PidSplitter& splitter, Bytes& buffer, std::span<const PidSet> readers) {
  ForEachBlock(buffer, [&](Bytes& block) {
    splitter.Split(block, readers, [](size_t, ByteSpan packets) { benchmark::DoNotOptimize(packets); });
  });
}

// The split works in place and needs a fresh block each time, so its time includes the yardstick's whole copy.
template <uint32_t kWanted>
void CopyAndSplit(benchmark::State& state) {
  const PidSet readers[] = {Services(kWanted)};
  Bytes buffer(kTunerBlockSize);
  PidSplitter splitter;
  for (auto _ : state) SplitAll(splitter, buffer, readers);
}

double Allocations() {
  const PidSet readers[] = {Services(1), Services(3)};
  Bytes buffer(kTunerBlockSize);
  PidSplitter splitter;
  SplitAll(splitter, buffer, readers);
  const size_t before = bench::allocations;
  SplitAll(splitter, buffer, readers);
  SplitAll(splitter, buffer, std::span(readers, 1));
  return static_cast<double>(bench::allocations - before);
}

ZVMP_RATIO("PID split, a quarter of the packets / memcpy", CopyAndSplit<1>, Copy, 2.5);
ZVMP_RATIO("PID split, half of the packets / memcpy", CopyAndSplit<2>, Copy, 2.5);
ZVMP_RATIO("PID split, all packets / memcpy", CopyAndSplit<kServices>, Copy, 2.5);
ZVMP_FIGURE("PID split: allocations in 256 blocks", Allocations, 0);

}  // namespace
}  // namespace zvmp::source
