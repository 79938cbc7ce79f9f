/*
 * Parses the input once as XML within the budget of a fragment, then gives that one document to
 * eight fragment parsers in turn. None is chosen by the root element, so each also meets fragments
 * of other kinds.
 */
#include "esg/fragment/xml_fragments.h"
#include "esg/samples.h"
#include "fuzz/fuzz_target.h"

using namespace zvmp;
using namespace zvmp::esg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Budget budget = Budget::ForFragment();
  const XmlDocument document(AsText({data, size}), budget);
  EsgParseESGMain(document);
  EsgParseContent(document);
  EsgParseScheduleEvent(document);
  EsgParseService(document);
  EsgParseServiceBundle(document);
  EsgParseAcquisition(document);
  EsgParsePurchase(document);
  EsgParsePurchaseChannel(document);
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  std::vector<Bytes> seeds;
  for (const char* fragment : test::kRichFragments) seeds.push_back(broadcast::TextBytes(fragment));
  return seeds;
}
