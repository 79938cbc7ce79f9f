#include <expat.h>

#include "esg/coding.h"
#include "esg/container/container_decoder.h"
#include "esg/samples.h"
#include "support/ratio.h"

namespace zvmp::esg {
namespace {

using broadcast::EsgContainerBuilder;

/// Services of 49 programs, which make 100 fragments each.
EsgContainerBuilder Schedule(unsigned fragments) {
  EsgContainerBuilder builder;
  for (unsigned number = 0; number < fragments / 100; ++number) {
    builder.AddService(test::SampleService(number, "A service", 49));
  }
  return builder;
}

/// All eight kinds, with far more markup than text.
EsgContainerBuilder RichFragments() {
  EsgContainerBuilder builder;
  for (uint16_t i = 0; i < 400; ++i) {
    builder.AddXml(static_cast<broadcast::EsgFragment>(32 + i % 8), test::kRichFragments[i % 8]);
  }
  return builder;
}

void Decode(benchmark::State& state, const EsgContainerBuilder& builder) {
  const Bytes container = builder.BuildWithInitMessage();
  for (auto _ : state) {
    EsgContainerState session;
    EsgFragmentStore store;
    DecodeEsgContainer(container, session, store, StoreFolder());
    if (store.All<EsgServiceRecord>().empty()) state.SkipWithError("nothing was decoded");
  }
}

/// How bare Expat is given the fragments: a parser for each, or one parser reset for each after the first.
enum class ExpatUse { kParserEach, kParserReset };

template <ExpatUse kUse>
void ParseOnly(benchmark::State& state, const EsgContainerBuilder& builder) {
  const Bytes repository = builder.Structures().back().bytes;
  std::vector<std::string_view> texts;
  for (BitReader in(repository); !in.AtEnd();) texts.push_back(AsText(in.Span(ReadVarInt(in.SkipBytes(2)))));
  for (auto _ : state) {
    XML_Parser kept = kUse == ExpatUse::kParserReset ? XML_ParserCreate(nullptr) : nullptr;
    for (const std::string_view text : texts) {
      XML_Parser parser = kept ? kept : XML_ParserCreate(nullptr);
      if (kept && text.data() != texts.front().data()) XML_ParserReset(parser, nullptr);
      XML_SetElementHandler(parser, [](void*, const char*, const char**) {}, [](void*, const char*) {});
      XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
      if (!XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE)) state.SkipWithError("bad XML");
      if (!kept) XML_ParserFree(parser);
    }
    if (kept) XML_ParserFree(kept);
  }
}

ZVMP_RATIO(
    "XML schedule into the store / Expat alone", [](auto& state) { Decode(state, Schedule(2'000)); },
    [](auto& state) { ParseOnly<ExpatUse::kParserEach>(state, Schedule(2'000)); }, 1.3);
ZVMP_RATIO(
    "XML of all kinds into the store / Expat alone", [](auto& state) { Decode(state, RichFragments()); },
    [](auto& state) { ParseOnly<ExpatUse::kParserEach>(state, RichFragments()); }, 1.3);
ZVMP_RATIO(
    "XML schedule into the store / Expat reusing its parser", [](auto& state) { Decode(state, Schedule(2'000)); },
    [](auto& state) { ParseOnly<ExpatUse::kParserReset>(state, Schedule(2'000)); }, 2.0);
ZVMP_RATIO(
    "XML of all kinds into the store / Expat reusing its parser",
    [](auto& state) { Decode(state, RichFragments()); },
    [](auto& state) { ParseOnly<ExpatUse::kParserReset>(state, RichFragments()); }, 2.0);
ZVMP_RATIO(
    "20,000 fragments / 2,000", [](auto& state) { Decode(state, Schedule(20'000)); },
    [](auto& state) { Decode(state, Schedule(2'000)); }, 20.0);

}  // namespace
}  // namespace zvmp::esg
