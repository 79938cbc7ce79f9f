// Under libFuzzer: writes a target's seeds into the corpus folder that scripts/fuzz names, before it is read.
#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "support/files.h"

extern "C" __attribute__((visibility("default"))) int LLVMFuzzerInitialize(int*, char***) {
  if (const char* corpus = std::getenv("ZVMP_FUZZ_CORPUS")) {
    int number = 0;
    for (const zvmp::Bytes& seed : FuzzSeeds()) {
      zvmp::test::WriteFile(std::filesystem::path(corpus) / ("seed-" + std::to_string(number++)), seed);
    }
  }
  return 0;
}
