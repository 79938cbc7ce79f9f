// Without libFuzzer: runs a target on the files named, or else on its seeds and on cut and damaged copies of them.
#include <algorithm>
#include <cstdio>
#include <random>

#include "fuzz/fuzz_target.h"
#include "support/files.h"

namespace {

constexpr size_t kCutsPerSeed = 64;
constexpr int kDamagedCopiesPerSeed = 64;
constexpr unsigned kMostDamagedBytes = 4;

// The input has an allocation of its own, so that the address sanitizer sees a read past its end.
void Run(const zvmp::Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

void RunVariants(const zvmp::Bytes& seed, std::mt19937& random) {
  Run(seed);
  const size_t step = std::max<size_t>(1, seed.size() / kCutsPerSeed);
  for (size_t length = 0; length < seed.size(); length += step) Run(zvmp::ToBytes({seed.data(), length}));
  for (int copy = 0; copy < kDamagedCopiesPerSeed && !seed.empty(); ++copy) {
    zvmp::Bytes damaged = seed;
    for (unsigned left = 1 + random() % kMostDamagedBytes; left > 0; --left) {
      damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    }
    Run(damaged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) Run(zvmp::test::ReadFile(argv[i]));
    return 0;
  }
  std::mt19937 random;
  const std::vector<zvmp::Bytes> seeds = FuzzSeeds();
  for (const zvmp::Bytes& seed : seeds) RunVariants(seed, random);
  std::printf("%zu seeds and their variants ran\n", seeds.size());
  return seeds.empty() ? 1 : 0;
}
