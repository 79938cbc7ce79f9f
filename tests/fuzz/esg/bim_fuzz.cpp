// The input is a byte that chooses the fragment's type and the number of schemas, then the body. The body serves
// as the strings too.
#include "broadcast/bim_writer.h"
#include "esg/fragment/bim_fragments.h"
#include "fuzz/fuzz_target.h"

using namespace zvmp;
using namespace zvmp::esg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BitReader in({data, size});
  BimSession session{.schema_count = in.Skip(3).Bits(2)};
  const auto type = static_cast<EsgFragmentType>(static_cast<unsigned>(EsgFragmentType::kEsgMain) + in.Bits(3));
  const ByteSpan body = in.RestSpan();
  Budget budget = Budget::ForFragment();
  BimReader reader(body, body, session, budget);
  EsgFragmentStore store;
  EsgBimDecodePayload(type, reader, store, StoreFolder());
  return 0;
}

// Nearly any bits are a fragment, and these make most optional elements occur once or twice.
std::vector<Bytes> FuzzSeeds() {
  broadcast::BimWriter writer;
  for (uint32_t i = 0; i < 100; ++i) writer.ZeroOrMore(1 + i % 2).Bits(3, i % 8);
  std::vector<Bytes> seeds;
  for (uint8_t choice = 0; choice < 24; ++choice) seeds.push_back(broadcast::Join({{choice}, writer.Body()}));
  return seeds;
}
