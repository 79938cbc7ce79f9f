/*
 * Feeds the input as one whole container to the decoder, with fresh state and an empty fragment
 * store in each run, so no run depends on an earlier one.
 */
#include "esg/container/container_decoder.h"
#include "esg/samples.h"
#include "fuzz/fuzz_target.h"

using namespace zvmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  esg::EsgContainerState state;
  esg::EsgFragmentStore store;
  esg::DecodeEsgContainer({data, size}, state, store, esg::StoreFolder());
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using enum broadcast::EsgEncoding;
  std::vector<Bytes> seeds = {broadcast::EsgContainer({broadcast::EsgSessionPartition({{{224, 1, 1, 1}, 4000}})})};
  // Each encoding gets a seed with a file, a service and an init message.
  for (const auto encoding : {kPlainXml, kGzip, kBim}) {
    seeds.push_back(broadcast::EsgContainerBuilder(encoding)
                        .AddFile("cbms://h/logos/1", "image/jpeg", Bytes(4))
                        .AddService(test::SampleService(1, "One", 1))
                        .BuildWithInitMessage());
  }
  return seeds;
}
