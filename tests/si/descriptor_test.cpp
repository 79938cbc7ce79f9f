/*
 * Decodes each sample, renders the record as text and compares that text with the expected fields,
 * so that one set of templates serves records of many shapes. Further tests sweep the tags under
 * each class mask to match the decodable kinds with the sampled ones, and check how a loop treats
 * bad entries. The direct views and readers are held to the results of the node decoder on the
 * same bytes, including malformed ones. The last test goes the other way and compares built
 * descriptors with coded bytes.
 */
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "broadcast/descriptors.h"
#include "si/descriptor_samples.h"

namespace zvmp::si {
namespace {

using broadcast::Descriptor;
using broadcast::Hex;
using broadcast::Join;

// Any record in the notation of descriptor_samples.h.
template <typename T>
std::string Show(const T& value);

// Each field is put after a space and the first space is cut off: 1 and 2 give " 1 2", then {1 2}.
// The fold over + needs at least one field, so an empty record must not come here.
template <typename... Fields>
std::string ShowFields(const Fields&... fields) {
  return "{" + ((" " + Show(fields)) + ...).substr(1) + "}";
}

// A record has as many fields as the longest list of initialisers that it takes.
#define UNWRAP(...) __VA_ARGS__
// The initialisers travel in parentheses because their commas would otherwise split the macro
// argument; UNWRAP removes the parentheses. The names must equal the initialisers in number, as a
// structured binding has to name every field. The open else at the end joins each use to the next
// one.
#define FIELDS(initialisers, ...)                       \
  if constexpr (requires { T{UNWRAP initialisers}; }) { \
    const auto& [__VA_ARGS__] = record;                 \
    return ShowFields(__VA_ARGS__);                     \
  } else

// The longest list has to come first: a record of three fields also accepts two initialisers, and
// the binding of two names would then not compile. For the same reason a record of 15 or 16 fields
// needs a line of its own between the 17 and the 14.
template <typename T>
std::string ShowRecord([[maybe_unused]] const T& record) {
  // clang-format off
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j, k, l, m, n)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j, k, l, m)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j, k, l)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j, k)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i, j)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h, i)
  FIELDS(({}, {}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g, h)
  FIELDS(({}, {}, {}, {}, {}, {}, {}), a, b, c, d, e, f, g)
  FIELDS(({}, {}, {}, {}, {}, {}), a, b, c, d, e, f)
  FIELDS(({}, {}, {}, {}, {}), a, b, c, d, e)
  FIELDS(({}, {}, {}, {}), a, b, c, d)
  FIELDS(({}, {}, {}), a, b, c)
  FIELDS(({}, {}), a, b)
  return "{}";
  // clang-format on
}

// The order of the branches matters: a byte container is also a range, and would be shown as a
// list of numbers if the range branch came first.
template <typename T>
std::string Show(const T& value) {
  if constexpr (std::is_integral_v<T>) {
    // Widening keeps a uint8_t from being printed as a character.
    return (std::ostringstream() << std::hex << uint64_t{value}).str();
  } else if constexpr (requires { value.has_value(); }) {
    return value ? Show(*value) : "-";
  } else if constexpr (std::is_convertible_v<const T&, ByteSpan>) {
    std::string digits;
    // Two digits per byte, unlike a plain number: 0A gives "0a" here but "a" as an integer.
    for (const uint8_t byte : value) digits += Show(byte / 16u) + Show(byte % 16u);
    return "<" + digits + ">";
  } else if constexpr (std::ranges::range<T>) {
    std::string entries;
    for (const auto& entry : value) entries += (entries.empty() ? "" : " ") + Show(entry);
    return "[" + entries + "]";
  } else {
    return ShowRecord(value);
  }
}

uint8_t TagOf(uint32_t key) { return static_cast<uint8_t>(key); }
// 4000000A splits into tag 0A and class 40000000. A key such as 48 has class 0, which is then
// passed on as the mask.
uint32_t ClassOf(uint32_t key) { return key - TagOf(key); }

// The first descriptor of a loop in which something follows that a careless decoder would read.
SiDescriptorNode DecodeInLoop(uint32_t key, const char* body) {
  SiDescriptorList list;
  // If a decoder ran past a short body such as 0B00 E1, it would take the FF of the next
  // descriptor as data and the sample would not be refused.
  SiParseDescriptorLoop(Join({Descriptor(TagOf(key), Hex(body)), Descriptor(0xFF, Bytes(40, 1))}), list,
                        ClassOf(key));
  // A body that fails is left out of the list, so an empty list is answered with a default node,
  // which must hold no record of the kind for the sample to count as refused.
  return list.empty() ? SiDescriptorNode{} : list[0];
}

void ExpectFields(const std::string& decoded, const char* fields, uint32_t key, const char* body) {
  EXPECT_EQ(decoded, fields) << std::hex << key << ": " << body;
}

TEST(Descriptors, DecodeAsTheirStandardsLayThemOut) {
  ForEachDescriptorSample([](auto kind, const char* body, const char* fields) {
    // The kind is a generic parameter because its type decides which record As returns.
    const SiDescriptorNode descriptor = DecodeInLoop(kind.key, body);
    ExpectFields(descriptor.As(kind) ? Show(*descriptor.As(kind)) : kRefused, fields, kind.key, body);
  });
}

TEST(Descriptors, OfEveryKindMayBeEmptyAndNoOthersAreListed) {
  std::set<uint32_t> sampled;
  ForEachDescriptorSample([&](auto kind, const char*, const char*) { sampled.insert(kind.key); });
  std::set<uint32_t> decoded;
  for (const uint32_t mask :
       {kMpeg2Descriptors, kIpMacDescriptors, kIsdbDescriptors, kAtscDescriptors, kDvbDescriptors}) {
    for (int tag = 0; tag <= 0xFF; ++tag) {
      // The payload is left empty. Tags that several masks resolve to the same key are counted
      // once by the set.
      if (const auto descriptor = SiParseDescriptor(Descriptor(TagOf(tag)), mask)) decoded.insert(descriptor->key);
    }
  }
  EXPECT_EQ(decoded, sampled);
  // The comparison alone would still hold if a kind vanished from both the decoder and the
  // samples. A new kind therefore needs a sample and a new total.
  EXPECT_EQ(decoded.size(), 149u);
}

TEST(Descriptors, BelongToTheClassThatTheirTableAdmits) {
  // Where a mask admits several classes, one takes precedence: 74000000 includes 20000000, yet 0A
  // goes to 40000000, and 5C000000 includes 08000000, yet 81 goes to 10000000. Tags 48 under
  // 08000000 and 83 under 18000000 get keys without class bits.
  const struct {
    uint8_t tag;
    uint32_t mask;
    uint32_t key;
  } cases[] = {{0x0A, 0x74000000, 0x4000000A}, {0x0A, 0x20000000, 0x2000000A}, {0x48, 0x54000000, 0x04000048},
               {0x48, 0x08000000, 0x48},       {0x81, 0x5C000000, 0x10000081}, {0x81, 0x08000000, 0x08000081},
               {0x83, 0x54000000, 0x04000083}, {0x83, 0x18000000, 0x83}};
  for (const auto& [tag, mask, key] : cases) EXPECT_EQ(SiClassifyDescriptorTag(tag, mask), key);
}

TEST(DescriptorLoop, LeavesOutWhatDoesNotDecodeAndFailsOnlyOnAnOverrun) {
  SiDescriptorList list;
  // The 24 and the 48 have one byte each and do not decode; the 47 and the 40 do, hence 2, in the
  // order of the loop.
  EXPECT_EQ(SiParseDescriptorLoop(Hex("2401 00  4801 01  4701 42  4002 4E4E"), list, kDvbAndIsdbDescriptors), 2);
  EXPECT_EQ(*FindDescriptor(list, dvb::kNetworkName), Hex("4E4E"));
  EXPECT_EQ(list[1].descriptor_length, 2u);
  EXPECT_EQ(FindDescriptor(list, dvb::kService), nullptr);
  // C8 announces 200 bytes where one is left, and the second loop stops after a tag. Both discard
  // the whole 52 before the overrun as well as the entries that the list still held from the call
  // above.
  for (const char* loop : {"5201 00  48C8 00", "5201 00  48"}) {
    EXPECT_EQ(SiParseDescriptorLoop(Hex(loop), list, kDvbAndIsdbDescriptors), -1);
    EXPECT_TRUE(list.empty());
  }
}

// The views of the event texts take and refuse what the decoders do, and point into the bytes sent.
TEST(EventTextViews, ReadWhatTheDecodersRead) {
  // Whole and empty bodies, lengths that overrun the name, the items or the text, and a foreign
  // tag. The test demands agreement and does not say which of them are refused.
  for (const char* coded : {"4D07 656E67 01 41 02 4243", "4D00", "4D05 656E67 02 41", "4D07 656E67 00 03 4243",
                            "4E0B 12 656E67 04 0141 0142 0144", "4E07 12 656E67 00 00", "4E00",
                            "4E0A 12 656E67 04 0141 02 0144", "4E08 12 656E67 00 02 44", "4F03 656E67"}) {
    const Bytes bytes = Hex(coded);
    const std::optional<SiDescriptorNode> node = SiParseDescriptor(bytes, kDvbDescriptors);
    const auto short_event = dvb::ViewShortEvent(bytes);
    const dvb::ShortEvent* decoded_short = node ? node->As(dvb::kShortEvent) : nullptr;
    // An ASSERT, because the block below dereferences decoded_short, which would be null if the
    // view alone succeeded.
    ASSERT_EQ(short_event.has_value(), decoded_short != nullptr) << coded;
    if (short_event) {
      EXPECT_EQ(short_event->language, decoded_short->language);
      EXPECT_EQ(ToBytes(short_event->name), decoded_short->name);
      EXPECT_EQ(ToBytes(short_event->text), decoded_short->text);
    }
    const auto extended_event = dvb::ViewExtendedEvent(bytes);
    const dvb::ExtendedEvent* decoded_extended = node ? node->As(dvb::kExtendedEvent) : nullptr;
    ASSERT_EQ(extended_event.has_value(), decoded_extended != nullptr) << coded;
    if (extended_event) {
      EXPECT_EQ(extended_event->descriptor_number, decoded_extended->descriptor_number);
      EXPECT_EQ(extended_event->last_descriptor_number, decoded_extended->last_descriptor_number);
      EXPECT_EQ(extended_event->language, decoded_extended->language);
      EXPECT_EQ(ToBytes(extended_event->text), decoded_extended->text);
      EXPECT_TRUE(extended_event->text.empty() || extended_event->text.data() >= bytes.data()) << coded;
    }
  }
}

// So do the readers that skip the node, for the two loops that every event carries.
TEST(EventDescriptorReaders, ReadWhatTheDecodersRead) {
  // Serves both the optional of a reader and the pointer of a node, since each can be tested and
  // dereferenced.
  const auto show = [](const auto& record) { return record ? Show(*record) : kRefused; };
  for (const char* coded : {"5404 1234 5601", "5400", "5403 1234 56", "5508 465241 07 444555 0C", "5500",
                            "5505 465241 07 44", "4D00"}) {
    const Bytes bytes = Hex(coded);
    const std::optional<SiDescriptorNode> node = SiParseDescriptor(bytes, kDvbDescriptors);
    const auto* content = node ? node->As(dvb::kContent) : nullptr;
    const auto* rating = node ? node->As(dvb::kParentalRating) : nullptr;
    EXPECT_EQ(show(dvb::ReadContentDescriptor(bytes)), show(content)) << coded;
    EXPECT_EQ(show(dvb::ReadParentalRatingDescriptor(bytes)), show(rating)) << coded;
  }
}

TEST(Mpeg4Descriptors, DecodeWithinTheirSize) {
  // In the 06 case the second 21 means 33 and sets the width of the two closing numbers: the first
  // 33 bits of 80000000C0000000 80 are 100000001, the next 33 are 100000002.
  const struct {
    const char* coded;
    int result;
    const char* fields;
  } cases[] = {
      {"01 04 007F 01 55", 1, "{1 0 {0 0 0 0 0} <55> [] []}"},
      {"01 07 005F 03 03 0065 00", 1, "{1 0 {0 0 0 0 0} - [{65 0 - - - {0 0 0 0 0 0} {0 -}}] []}"},
      {"03 06 0065 00 0601 02", -7, "{65 0 - - - {0 0 0 0 0 0} {0 -}}"},
      {"05 8002 1190", 5, "{}"},
      {"06 21 00 C1 00015F90 00000002 21 03 04 05 6308 00000009 000A 000B 80000000C000000080", 6,
       "{0 {{1 1 0 0 0 0 0 1} 15f90 2 21 3 4 5 6 6 2 0 {9 a b} 100000001 100000002}}"},
      {"09 02 0102", 9, "102"},
      {"09 01 01", -2, "0"},
      {"09 03 0102", 0, "{}"},
      {"09 8080808002 0102", 0, "{}"},
      {"0A 01 07", 0x0A, "7"},
      {"0C 02 00 AA", 0x0C, "0"},
      {"0D 05 00000001 AA", 0x0D, "{1 <aa>}"},
      {"13 07 01 0203040506 07", 0x13, "{1 {2 3 4 5 6} 7}"},
      {"14 01 03", 0x14, "3"},
      {"43 03 656E67", 0x43, "656e67"},
      {"44 01 AA", 0x44, "{}"},
  };
  for (const auto& [coded, result, fields] : cases) {
    const Bytes bytes = Hex(coded);
    BitReader in(bytes);
    SiMpeg4Descriptor descriptor;
    // A decoded body returns its tag. A size beyond the input, or one that runs to five bytes,
    // gives 0 and an empty record. A body that is too short or lacks a required child gives a
    // negative number, and the fields read before that remain, as the 65 does beside -7.
    EXPECT_EQ(SiParseMpeg4Descriptor(in, descriptor), result) << coded;
    EXPECT_EQ(std::visit([](const auto& body) { return Show(body); }, descriptor.body), fields) << coded;
    // The reader ends behind the declared size even if the record used less, as with the AA after
    // 0C 02 00.
    EXPECT_TRUE(in.AtEnd()) << coded;
  }
}

TEST(BuiltDescriptors, HaveTheLayoutsOfTheSamples) {
  using namespace broadcast;
  // Whole descriptors with tag and length, unlike the bodies of the samples. Unused bits must come
  // out as ones: 123 becomes E123, and 34D becomes 34DF.
  const std::pair<Bytes, const char*> cases[] = {
      {CaDescriptor(0xB00, 0x123), "0904 0B00 E123"},
      {AvcVideoDescriptor(0x42, 12), "2804 42 00 0C 3F"},
      {ExtendedEventDescriptor("eng", "D", 1, 2, {{"A", "B"}}), "4E0B 12 656E67 04 0141 0142 0144"},
      {ComponentDescriptor(5, 11, 1, "eng", "A"), "5007 F5 0B 01 656E67 41"},
      {TeletextDescriptor("ita", 2, 7, 0x77), "5605 697461 17 77"},
      {LogicalChannelDescriptor({{0x401, 6}}), "8304 0401 FC06"},
      {AudioComponentDescriptor(3, 0x10, "jpn"), "C409 F2 03 10 0F FF 5F 6A706E"},
      {DataContentDescriptor(8, 0x30, {0xAA}, "jpn", "B"), "C70B 0008 30 01AA 00 6A706E 0142"},
      {VideoDecodeControlDescriptor(1), "C801 47"},
      {TsInformationDescriptor(1, "ABCD", {0x400, 0x401}), "CD0C 01 11 41424344 0F 02 0400 0401"},
      {DirectLogoDescriptor(0x101, 2, 3), "CF07 01 FF01 F002 0003"},
      {IsdbDeliverySystemDescriptor(0x5A5, {3312}), "FA04 5A5A 0CF0"},
      {EmergencyInformationDescriptor(0x400, true, false, {0x34D}), "FC06 0400 BF 02 34DF"},
  };
  for (const auto& [built, coded] : cases) EXPECT_EQ(built, Hex(coded)) << coded;
}

}  // namespace
}  // namespace zvmp::si
