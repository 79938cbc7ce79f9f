// The input goes to every table parser, and to the descriptor decoders of every class.
#include "broadcast/descriptors.h"
#include "broadcast/tables.h"
#include "fuzz/fuzz_target.h"
#include "si/descriptor_samples.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/tables.h"

using namespace zvmp;
using namespace zvmp::si;

namespace {

// Record is deduced from the parser's signature. Mask is empty for a parser of two parameters; for
// one that also takes a descriptor mask it is that parameter's type, and the DVB and ISDB classes
// are passed.
template <typename Record, typename... Mask>
void Parse(ByteSpan section, int (*parse)(ByteSpan, Record&, Mask...)) {
  Record record;
  parse(section, record, Mask{kDvbAndIsdbDescriptors}...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteSpan input(data, size);
  // The fold runs the parsers from left to right, each on the whole input and with a new record.
  // Results are ignored, so a parser also gets sections of other tables.
  [&](auto... parsers) { (Parse(input, parsers), ...); }(
      SiParseSectionHeader, SiParsePAT, SiParsePMT, SiParseNIT, SiParseSDT, SiParseEIT, SiParseTDT, SiParseTOT,
      SiParseBIT, SiParseCDT, SiParseAtscMGT, SiParseAtscVCT, SiParseAtscEIT, SiParseAtscETT, SiParseAtscSTT);

  // The first byte is also taken as a tag and the rest as its body, so that a cut input still reaches its decoder.
  const bool one_descriptor = size > 0 && size <= 256;
  // A descriptor's length is one byte, so 256 bytes are the most that fit: a tag and a body of
  // 255. The input 4D 01 02 becomes 4D 02 01 02, while a longer one is used as a loop just as it
  // is.
  const Bytes loop = one_descriptor ? broadcast::Descriptor(data[0], ToBytes(input.subspan(1))) : ToBytes(input);
  // Both passes use the same list, so the second starts with whatever the first left in it.
  SiDescriptorList list;
  for (const uint32_t mask : {kDvbAndIsdbDescriptors, kIpMacDescriptors | kAtscDescriptors})
    SiParseDescriptorLoop(loop, list, mask);

  // Read straight from the start of the input, with no descriptor loop around it.
  BitReader in(input);
  SiMpeg4Descriptor descriptor;
  SiParseMpeg4Descriptor(in, descriptor);
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using namespace broadcast;
  const Time time = MakeTime(2024, 1, 1);
  const Bytes loop = Join({ShortEventDescriptor("eng", "Name", "Text"), ServiceDescriptor(1, "P", "S")});
  const Bytes text = AtscText(u"Text");
  std::vector<Bytes> seeds = {
      Section(Pat{1, {{1, 0x100}}}),
      Section(Pmt{1, 0x101, CaDescriptor(1, 2), {{kAacStream, 0x101, LanguageDescriptor("eng")}}}),
      Section(Nit{1, loop, {{1, 2, loop}}}),
      Section(Sdt{1, 2, {{3, loop}}}),
      Section(Eit{1, 2, 3, {{4, time, Duration(60), loop}}}),
      Section(Tdt{time}),
      Section(Tot{time, LocalTimeOffsetDescriptor("FRA", std::chrono::hours(1))}),
      Section(Bit{1, loop, {{2, loop}}}),
      Section(Cdt{1, 2, 5, 3, 4, Bytes(20)}),
      Section(Mgt{{{Mgt::kFirstEit, 0x1D00}}}),
      Section(Vct{1, {{.short_name = u"WXYZ", .descriptors = Descriptor(0xA0, text)}}}),
      Section(AtscEit{1, {{2, 3, Duration(60), text}}}),
      Section(Ett{1, 2, text}),
      Section(Stt{.descriptors = Descriptor(0x80)}),
  };
  // A sample is stored as tag and body without a length, the form to which the target adds the
  // length itself.
  ForEachDescriptorSample([&](auto kind, const char* body, const char*) {
    seeds.push_back(Join({{static_cast<uint8_t>(kind.key)}, Hex(body)}));
  });
  return seeds;
}
