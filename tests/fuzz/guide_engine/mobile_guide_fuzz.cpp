/*
 * Adds the input to an empty carousel as a single datagram, parses the guide text that results,
 * and builds the outputs of each service and program in it.
 */
#include "broadcast/mobile_guide.h"
#include "fuzz/fuzz_target.h"
#include "guide_engine/carousel.h"
#include "guide_engine/guide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvmp::guide_engine;
  for (const Service& service : ParseGuide(Carousel().Add({data, size}).value_or("")).services) {
    RecordOf(service, 1);
    SdpOf(service);
    for (const Program& program : service.programs) EntryOf(program);
  }
  return 0;
}

std::vector<zvmp::Bytes> FuzzSeeds() {
  using namespace zvmp::broadcast;
  const MobileStream video = {{{239, 0, 0, 1}, 5000}, 90000, "Z0LgDQ==,aM4="};
  const MobileStream audio = {{{239, 0, 0, 1}, 5002}, 48000, "1190"};
  const EsgProgram program = {"Show", "About it", MakeTime(2026, 1, 31, 20), MakeTime(2026, 1, 31, 21)};
  // The target adds just one datagram, so the seed is the first of those that carry the guide.
  return {
      MobileGuideDatagrams(MobileGuideText(14, 473000, {{1, 2, "One", video, audio, {program}}})).at(0).payload};
}
