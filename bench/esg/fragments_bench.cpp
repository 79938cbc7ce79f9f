#include <expat.h>

#include "esg/coding.h"
#include "esg/container/container_decoder.h"
#include "esg/samples.h"
#include "support/ratio.h"

namespace zvmp::esg {
namespace {

using broadcast::EsgContainerBuilder;

/// Services of 49 programs, which make 100 fragments each.
constexpr size_t kFragmentsPerService = 100;
EsgContainerBuilder Schedule(unsigned fragments) {
  EsgContainerBuilder builder;
  for (unsigned number = 0; number < fragments / kFragmentsPerService; ++number) {
    builder.AddService(test::SampleService(number, "A service", 49));
  }
  return builder;
}

/// All eight kinds, with far more markup than text.
constexpr size_t kRichCount = 400;
constexpr size_t kKinds = std::size(test::kRichFragments);
EsgContainerBuilder RichFragments() {
  EsgContainerBuilder builder;
  for (uint16_t i = 0; i < kRichCount; ++i) {
    builder.AddXml(static_cast<broadcast::EsgFragment>(32 + i % kKinds), test::kRichFragments[i % kKinds]);
  }
  return builder;
}
/// Less the ESGMain fragments, which the store does not keep as records.
constexpr size_t kRichRecords = kRichCount - kRichCount / kKinds;

/// The records of every kind but the ESGMain, of which the store keeps the last alone.
size_t Records(const EsgFragmentStore& store) {
  return store.All<EsgContentRecord>().size() + store.All<EsgScheduleEventRecord>().size() +
         store.All<EsgServiceRecord>().size() + store.All<EsgServiceBundleRecord>().size() +
         store.All<EsgPurchaseRecord>().size() + store.All<EsgPurchaseChannelRecord>().size() +
         store.All<EsgAcquisitionRecord>().size();
}

/// `records` is what the store must hold after each decode, so that one that stops early cannot pass for fast.
void Decode(benchmark::State& state, const EsgContainerBuilder& builder, size_t records) {
  const Bytes container = builder.BuildWithInitMessage();
  for (auto _ : state) {
    EsgContainerState session;
    EsgFragmentStore store;
    DecodeEsgContainer(container, session, store, StoreFolder());
    if (Records(store) != records) state.SkipWithError("not every fragment reached the store");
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
    "XML schedule into the store / Expat alone", [](auto& state) { Decode(state, Schedule(2'000), 2'000); },
    [](auto& state) { ParseOnly<ExpatUse::kParserEach>(state, Schedule(2'000)); }, 1.3);
ZVMP_RATIO(
    "XML of all kinds into the store / Expat alone",
    [](auto& state) { Decode(state, RichFragments(), kRichRecords); },
    [](auto& state) { ParseOnly<ExpatUse::kParserEach>(state, RichFragments()); }, 1.3);
ZVMP_RATIO(
    "XML schedule into the store / Expat reusing its parser",
    [](auto& state) { Decode(state, Schedule(2'000), 2'000); },
    [](auto& state) { ParseOnly<ExpatUse::kParserReset>(state, Schedule(2'000)); }, 1.3);
ZVMP_RATIO(
    "XML of all kinds into the store / Expat reusing its parser",
    [](auto& state) { Decode(state, RichFragments(), kRichRecords); },
    [](auto& state) { ParseOnly<ExpatUse::kParserReset>(state, RichFragments()); }, 1.3);
ZVMP_RATIO(
    "20,000 fragments / 2,000", [](auto& state) { Decode(state, Schedule(20'000), 20'000); },
    [](auto& state) { Decode(state, Schedule(2'000), 2'000); }, 20.0);

}  // namespace
}  // namespace zvmp::esg
