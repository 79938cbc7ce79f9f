// The input is taken as a stream, and again as one section with its CRC made good.

#include "bml_engine/data_carousel.h"
#include "broadcast/data_carousel.h"
#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "fuzz/fuzz_target.h"

namespace {

using namespace zvmp::broadcast;

constexpr uint32_t kPids[] = {0x140};
constexpr size_t kCrcSize = 4;
constexpr size_t kLargestSection = 4096;

// With blocks of 200 bytes, the first module needs two blocks, of 200 and 100 bytes, and the
// second a single one of 5.
std::vector<Bytes> Round() {
  return CarouselSections({.modules = {Bytes(300, 1), Bytes(5, 2)}, .block_size = 200});
}
Bytes Stream(const std::vector<Bytes>& sections) { return Multiplex().AddSections(kPids[0], sections).Take(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto ignore = [](uint32_t, uint32_t, ByteSpan) {};
  zvmp::bml::CarouselReceiver(kPids, ignore).Push({data, size});
  // An input no longer than the CRC would leave no content for it to cover.
  if (size <= kCrcSize || size > kLargestSection) return 0;

  Bytes section(data, data + size);
  RepairCrc(section);
  std::vector<Bytes> sections = Round();
  // Placed after the first genuine section, so the receiver meets the input in mid-carousel, with
  // more genuine sections to follow.
  sections.insert(sections.begin() + 1, section);
  zvmp::bml::CarouselReceiver(kPids, ignore).Push(Stream(sections));
  return 0;
}

std::vector<zvmp::Bytes> FuzzSeeds() {
  std::vector<Bytes> seeds = Round();
  seeds.push_back(Stream(seeds));
  return seeds;
}
