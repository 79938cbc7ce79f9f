/*
 * Feeds whole containers to the decoder and checks the records in the store and the files in a
 * temporary folder. A container is a list of structures: an init message that tells the encoding,
 * entries that give the offsets of fragments, a repository with their bytes and, where needed, one
 * with strings. The decoder state is passed from one container to the next, so an init message
 * also serves containers that arrive later. Further tests call the parsers of the single
 * structures and Gunzip directly, with input that is complete, cut short or too large.
 */
#include <gmock/gmock.h>

#include "esg/coding.h"
#include "esg/container/container_decoder.h"
#include "esg/fragment/side_files.h"
#include "esg/samples.h"
#include "support/files.h"

namespace zvmp::esg {
namespace {

using broadcast::EsgContainerBuilder;
using broadcast::EsgEncoding;
using broadcast::EsgFragment;
using broadcast::Gzip;
using broadcast::Hex;
using broadcast::Join;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

std::string ServiceXml(const std::string& id) { return "<Service serviceID='" + id + "'/>"; }

// The CDATA decoy stands outside the session description, so a decoder that simply took the first
// CDATA of the document would write "decoy" into the files.
std::string AcquisitionXml(const std::string& id, const std::string& description) {
  return "<?xml version='1.0' encoding='UTF-8'?><Acquisition acquisitionID='" + id +
         "'><![CDATA[decoy]]><ComponentDescription><SessionDescription>" + description +
         "</SessionDescription></ComponentDescription></Acquisition>";
}

// Containers decoded in one test share state_, store_ and folder_, so later ones meet the records,
// files and encoding that earlier ones left.
class Container : public testing::Test {
 protected:
  void Decode(ByteSpan container) { DecodeEsgContainer(container, state_, store_, folder_); }
  void Decode(const EsgContainerBuilder& builder) { Decode(builder.BuildWithInitMessage()); }
  void DecodeAcquisition(const std::string& id, const std::string& description) {
    Decode(EsgContainerBuilder().AddXml(EsgFragment::kAcquisition, AcquisitionXml(id, description)));
  }

  std::string File(const std::string& name) const {
    return std::string(AsText(test::ReadFile(temp_ / "a/b" / name)));
  }
  std::vector<std::string> ServiceIds() const {
    std::vector<std::string> ids;
    for (const auto& service : store_.All<EsgServiceRecord>()) ids.push_back(service.service_id);
    return ids;
  }

  test::TempFolder temp_;
  // Initialised from temp_, which therefore has to be declared before it. The backslash checks
  // that both kinds of separator work, as File() looks under a/b.
  StoreFolder folder_{temp_.Wide() + u"a\\b"};
  EsgContainerState state_;
  EsgFragmentStore store_;
};

TEST_F(Container, EveryEncodingGivesTheSameGuide) {
  for (const EsgEncoding encoding : {EsgEncoding::kPlainXml, EsgEncoding::kGzip, EsgEncoding::kBim}) {
    // State and store are new for each encoding; otherwise the init message of the previous round
    // would already apply, and the first decode would not be empty.
    EsgContainerState state;
    EsgFragmentStore store;
    const Bytes data = EsgContainerBuilder(encoding).AddService(test::SampleService(3, "Café")).Build();
    DecodeEsgContainer(data, state, store, folder_);
    EXPECT_TRUE(store.All<EsgServiceRecord>().empty()) << "before the init message";
    DecodeEsgContainer(broadcast::EsgContainer({broadcast::EsgInitMessage(encoding)}), state, store, folder_);
    // The same bytes are decoded again, now that the init message is known: a container that came
    // too early must not be remembered as done.
    DecodeEsgContainer(data, state, store, folder_);

    const EsgServiceRecord& service = store.All<EsgServiceRecord>().at(0);
    EXPECT_EQ(service.service_name.at(0).text, "Café");
    EXPECT_TRUE(service.free_to_air);
    const EsgAcquisitionRecord* acquisition = store.FindAcquisition(service.acquisition_ref.at(0).id_ref);
    ASSERT_TRUE(acquisition && acquisition->SessionDescription<EsgInlineSdp>());
    EXPECT_EQ(acquisition->SessionDescription<EsgInlineSdp>()->sdp, test::kSampleSdp);
    const EsgScheduleEventRecord& event = store.All<EsgScheduleEventRecord>().at(1);
    EXPECT_EQ(event.service_ref.value().id_ref, service.service_id);
    // BiM carries a day number that the decoder formats without leading zeros, while the XML
    // encodings hand over the text as it was sent.
    EXPECT_EQ(event.published_end_time,
              encoding == EsgEncoding::kBim ? "1982-9-6T21:30:00Z" : "1982-09-06T21:30:00Z");
    const EsgContentRecord* content = store.FindContent(event.content_fragment_ref.at(0).id_ref);
    ASSERT_TRUE(content);
    // The ampersand has to be escaped in XML but not in BiM, yet the text must come out the same.
    EXPECT_EQ(content->title.at(0).text + content->synopsis.at(0).text, "Café 1Tom & Jerry");
  }
}

TEST_F(Container, RecordsAreOnlyAppendedAndOnlyXmlReplacesTheMain) {
  const auto bim_main = [](const char* publisher) {
    return EsgContainerBuilder(EsgEncoding::kBim)
        .AddBim(EsgFragment::kMain, broadcast::BimWriter().Absent().OptionalString(publisher).Absent(2));
  };
  Decode(bim_main("first"));
  Decode(bim_main("second"));
  // A second main fragment in BiM leaves the first in place; the XML one further down replaces it.
  EXPECT_EQ(store_.ESGMain().value().publisher, "first");

  Decode(EsgContainerBuilder()
             .AddXml(EsgFragment::kMain, "<ESGMain publisher='third'/>")
             .AddXml(EsgFragment::kContent, "<Content contentID='c'><Title>old</Title></Content>")
             .AddXml(EsgFragment::kContent, "<Content contentID='c'><Title>new</Title></Content>")
             .AddXml(EsgFragment::kAcquisition, "<Acquisition acquisitionID='a'/>")
             .AddXml(EsgFragment::kAcquisition, AcquisitionXml("a", ""))
             .AddXml(EsgFragment{40}, ServiceXml("unknown type")));
  EXPECT_EQ(store_.ESGMain()->publisher, "third");
  // Both contents are in the store, and the search gives the first. For acquisitions it is the
  // other way round below: the first "a" has no component description, and the second is found.
  EXPECT_EQ(store_.FindContent("c")->title.at(0).text, "old");
  EXPECT_EQ(store_.FindAcquisition("a"), &store_.All<EsgAcquisitionRecord>().at(1));
  // The XML is a valid service, but type 40 is unknown. The type given with the fragment decides,
  // not the name of the root element.
  EXPECT_TRUE(ServiceIds().empty());
}

TEST_F(Container, FragmentsAreFoundByTheirOffsets) {
  // A header of three bytes and 24 characters of XML make 27 bytes. The offsets in the entries are
  // built on this, so the ids must stay one character long.
  const auto fragment = [](const char* id, uint8_t length = 24) {
    return Join({{0, 35, length}, broadcast::TextBytes(ServiceXml(id))});
  };
  // A at 2, B at 32 after a gap, C at 59 with a length that reaches into D, and D at 86.
  const Bytes data = Join({Bytes(2), fragment("A"), Bytes(3), fragment("B"), fragment("C", 25), fragment("D")});
  // Each entry is a type, an offset of three bytes, a version and an id of three bytes. The
  // offsets name D (0x56 = 86), A, B (0x20 = 32), C (0x3B = 59), B again, a place outside the data
  // and A twice more, the last time with type 3.
  const Bytes entries =
      Hex("0021  00 000056 01 000001  00 000002 01 000002  00 000020 01 000003  00 00003B 01 000004"
          "      00 000020 01 000005  00 00FFFF 01 000006  00 000002 01 000007  03 000002 01 000008");
  Bytes container = broadcast::EsgContainer({{0xE0, 0, data},
                                             {0x01, 0, entries},
                                             broadcast::EsgInitMessage(EsgEncoding::kPlainXml),
                                             {0x01, 0, Bytes(10)}});
  container.pop_back();  // The last structure now ends outside.
  Decode(container);
  // D and B come in the order of the entries, not of their offsets, and B just once although two
  // entries name it. These two fill their space exactly: B from 32 to 59 and D from 86 to the end
  // at 113. A stops at 29, three bytes before B, and the length of C reaches one byte into D.
  EXPECT_THAT(ServiceIds(), ElementsAre("D", "B"));
}

TEST_F(Container, AFileIsNamedByItsPlaceAmongTheFiles) {
  // A file whose bytes lie outside the repository still has its names; an entry of an unknown type has none.
  const Bytes entries = Hex("0000  01 000100 01 000001  03 000101 01 000002  01 000000 01 000003");
  Bytes strings = {0};
  for (const char* location : {"cbms://h/a/first", "cbms://h/a/second", "cbms://h/a/third"}) {
    strings = Join({strings, {0}, broadcast::TextBytes(location), {0}, broadcast::TextBytes("image/png"), {0}});
  }
  // The init message stands last, so the decoder has to find it before it handles the structures
  // in front of it.
  Decode(broadcast::EsgContainer({{0xE0, 0, Hex("0000 00 01 AB")},
                                  {0x01, 0, entries},
                                  {0x02, 0, strings},
                                  broadcast::EsgInitMessage(EsgEncoding::kPlainXml)}));
  // The first entry uses up the name "first" though its offset, 0x100, is outside. Type 3 uses up
  // none, so the third entry is the second file. The scheme and host are dropped from the
  // location, and the media type adds ".png".
  EXPECT_THAT(temp_.Files(), ElementsAre("a/b/a/second.png"));
}

TEST_F(Container, HostileFragmentsCostOnlyThemselves) {
  // Nine levels of ten references each: 3 GB of text, from under a kilobyte.
  std::string laughs = "<!DOCTYPE Service [<!ENTITY e0 'lol'>";
  for (int level = 1; level < 10; ++level) {
    std::string references;
    for (int i = 0; i < 10; ++i) references += "&e" + std::to_string(level - 1) + ';';
    laughs += "<!ENTITY e" + std::to_string(level) + " '" + references + "'>";
  }
  laughs += "]><Service serviceID='laughs'><ServiceName>&e9;</ServiceName></Service>";
  EsgContainerBuilder builder(EsgEncoding::kGzip);
  // The padding packs down to very little but takes the unpacked text over the limit for a
  // fragment, so no record of "bomb" is stored.
  builder.AddXml(EsgFragment::kService, ServiceXml("bomb") + std::string(kMaxFragmentBytes, ' '));
  builder.AddXml(EsgFragment::kService, laughs);
  Decode(builder.AddXml(EsgFragment::kService, ServiceXml("good")));
  // The document with the nested entities still gives its record, with at most one name, and the
  // service after it is decoded as usual.
  EXPECT_THAT(ServiceIds(), ElementsAre("laughs", "good"));
  EXPECT_LE(store_.All<EsgServiceRecord>().front().service_name.size(), 1u);

  EsgContainerBuilder greedy(EsgEncoding::kBim);
  for (int i = 0; i < 1000; ++i) {
    // Each channel claims a count that would use up the budget of a fragment by itself. A thousand
    // of them show that there is also a limit for the container: some channels are stored, but
    // fewer than 20.
    greedy.AddBim(EsgFragment::kPurchaseChannel,
                  broadcast::BimWriter().OneOrMore(1).Textual("").Absent(2).ZeroOrMore(UINT32_MAX).Absent(16));
  }
  Decode(greedy);
  EXPECT_THAT(store_.All<EsgPurchaseChannelRecord>().size(), testing::AllOf(testing::Gt(0u), testing::Lt(20u)));

  // Every fragment looks for the end of a string that has none within the limit: the container pays for each look.
  Bytes entries(2), fragments;
  for (uint32_t i = 0; i < 1000; ++i) {
    // The offset is taken before the fragment is appended, so it points at its start. At seven
    // bytes each, the last one starts at 6993, which fits in the two bytes written here.
    entries = Join(
        {entries,
         {0, 0, static_cast<uint8_t>(fragments.size() >> 8), static_cast<uint8_t>(fragments.size()), 1, 0, 0, 0}});
    fragments = Join({fragments, Hex("0000 04 0021 00 00")});
  }
  Decode(broadcast::EsgContainer({{0xE0, 0, fragments},
                                  {0x01, 0, entries},
                                  {0x02, 2, Bytes(kMaxFragmentBytes + 1, 'x')},
                                  broadcast::EsgInitMessage(EsgEncoding::kBim)}));
  EXPECT_LT(store_.All<EsgContentRecord>().size(), 40u);

  const Bytes whole =
      EsgContainerBuilder().AddXml(EsgFragment::kService, ServiceXml("next")).BuildWithInitMessage();
  // Tries each length from nothing to the whole container. Every prefix is a buffer of its own, so
  // a read past its end does not land in the remaining bytes. All the rounds together may add
  // "next" just once.
  for (size_t size = 0; size <= whole.size(); ++size) Decode(Bytes(whole.begin(), whole.begin() + size));
  EXPECT_THAT(ServiceIds(), ElementsAre("laughs", "good", "next"));
}

// The count of schemas uses seven bits per byte, and a set top bit means that another byte
// follows: 8F FF FF FF 7F gives 4 + 28 ones, which is UINT32_MAX. The count is reported as read,
// even if the message ends before the schemas themselves. A message that is too short gives 0
// schemas and type codes of two bytes.
TEST(ContainerStructures, InitMessageFindsTheBimDecoderInit) {
  const struct {
    const char* message;
    uint32_t schema_count, type_code_bytes;
  } cases[] = {
      {"F1 7F 63 00 01           00 1F  02 0161 00 00  0162 00 00", 2, 2},
      {"F1 7F 08 80 01 FFFFFF    00 1F  03", 3, 2},  // After a buffer size.
      {"F1 FF 04 01              00 1F  02", 2, 2},  // After an indexing version.
      {"F1 7F 05 00 01           00 0F 02 0100  01 0161 0162 01 0163 02 01 8101  05 08 00", 1, 1},
      {"F1 7F 05 00 01           00 0F 01 10  07", 0, 2},
      {"F1 7F 05 00 01           00 1F  8FFFFFFF7F 8FFFFFFF7F", UINT32_MAX, 2},
      {"F1 FF FF", 0, 2},
  };
  for (const auto& [message, schema_count, type_code_bytes] : cases) {
    const EsgBimDecoderInit init = EsgParseInitMessage(Hex(message)).bim;
    EXPECT_EQ(init.schema_count, schema_count) << message;
    EXPECT_EQ(init.type_code_bytes, type_code_bytes) << message;
  }
}

TEST(ContainerStructures, SessionPartitionWithValuesOfTheirOwnLength) {
  // The lengths 02 and 01 apply to both values that end a stream, so a wrong length would move the
  // start of the next one. The third stream breaks off within its destination address and is
  // dropped.
  const auto streams =
      EsgParseSessionPartition(Hex("01 FF 0000 0000 00  03 7F"
                                   "01 0A000001 E0000001 0FA0 0007  02 AAAA BBBB"
                                   "02 0A000001 E0000002 0FA1 0008  01 AA BB"
                                   "03 0A000001 E000"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].destination, (Endpoint{{false, {224, 0, 0, 2}}, 4001}));
  EXPECT_EQ(streams[1].tsi, 8);
}

TEST(ContainerStructures, StringsByTheirFirstByte) {
  // A first byte of 0 is skipped, and the "d" at the end is dropped because no zero closes it. A 9
  // is already text, a tab, and so stays in the string, while a 2 gives no strings.
  EXPECT_THAT(EsgParseTextualStrings(Hex("00 6100 626300 64")), ElementsAre("a", "bc"));
  EXPECT_THAT(EsgParseTextualStrings(Hex("09 6100")), ElementsAre("\ta"));
  EXPECT_THAT(EsgParseTextualStrings(Hex("02 6100")), ElementsAre());
  // Behind the first byte there are 600 empty strings, but the list stops at 513.
  EXPECT_EQ(EsgParseTextualStrings(Bytes(601)).size(), 513u);
}

TEST(Gunzip, GivesWhatItCanWithinTheLimit) {
  Bytes plain(100'000);
  // The values vary, so the packed data is long enough to be cut in half below and still give some
  // output. The first byte is 0, which cannot begin a gzip header.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * i >> 7);
  const Bytes packed = Gzip(plain);
  EXPECT_EQ(Gunzip(packed, plain.size()), plain);
  // One byte over the limit gives no result at all, not a shortened one.
  EXPECT_EQ(Gunzip(packed, plain.size() - 1), std::nullopt);
  // Data that is not gzip comes back unchanged.
  EXPECT_EQ(Gunzip(plain, plain.size()), plain);
  // Two members in a row are unpacked one after the other, and the zeros behind them are ignored.
  EXPECT_EQ(Gunzip(Join({packed, packed, Bytes(5)}), 1 << 20), Join({plain, plain}));
  const Bytes part = Gunzip(ByteSpan(packed).first(packed.size() / 2), 1 << 20).value();
  EXPECT_FALSE(part.empty());
  EXPECT_TRUE(AsText(plain).starts_with(AsText(part)));
}

TEST_F(Container, WritesSessionDescriptionsBesideTheStore) {
  // The line break and spaces around the CDATA are not part of the description: the file must
  // equal the bare sample.
  const std::string indented = "\n    <![CDATA[" + std::string(test::kSampleSdp) + "]]>  ";
  DecodeAcquisition("x/acquisition/3", "<SDP>old</SDP>");
  // With either separator the part before the first one is dropped, so both ids lead to
  // acquisition/3.sdp, and the later SDP overwrites "old".
  DecodeAcquisition("x\\acquisition\\3", "<SDP>" + indented + "</SDP>");
  DecodeAcquisition("x/4", "<SDPStream>" + indented + "</SDPStream>");
  // Its file is "4", like that of "x/4". An SDPStream does not overwrite: the sample stays, and
  // reading "y/4" gives the sample too.
  DecodeAcquisition("y/4", "<SDPStream>late</SDPStream>");
  // Without a URI, and without a separator in the id, there is no file name, so no file is written
  // and reading it gives nothing.
  DecodeAcquisition("5", "<SDPStream>nameless</SDPStream>");
  DecodeAcquisition("6", "<SDPStream>v=0</SDPStream><SDPURI>http://h:80/sdp/6.sdp</SDPURI>");
  // The line break and the space inside the base64 are skipped. It decodes to "[Address]", a zero
  // and "x", and the file ends before the zero.
  DecodeAcquisition("urn:7", "<NSC encoding='base64' x='y'><![CDATA[W0FkZHJl\n c3NdAHg=]]></NSC>");
  Decode(EsgContainerBuilder(EsgEncoding::kBim)
             .AddBim(EsgFragment::kAcquisition, broadcast::BimWriter()
                                                    .String("8")
                                                    .String("video/H264")
                                                    .OneOrMore(1)
                                                    .Absent()
                                                    .Present()
                                                    .Bits(1, 1)  // A reference.
                                                    .String("v=8")
                                                    .String("sdp/8.sdp")
                                                    .Absent(3)));

  EXPECT_THAT(temp_.Files(), UnorderedElementsAre("a/b/acquisition/3.sdp", "a/b/4", "a/b/h_80/sdp/6.sdp",
                                                  "a/b/NSC/urn_7.nsc", "a/b/sdp/8.sdp"));
  EXPECT_EQ(File("acquisition/3.sdp"), test::kSampleSdp);
  EXPECT_EQ(File("NSC/urn_7.nsc"), "[Address]");
  EXPECT_EQ(store_.FindAcquisition("urn:7")->SessionDescription<EsgInlineNsc>()->encoding, "base64");
  const auto referenced = [&](const char* id) {
    return ReadSdpFile(*store_.FindAcquisition(id)->SessionDescription<EsgSdpRef>(), folder_);
  };
  EXPECT_EQ(referenced("y/4"), broadcast::TextBytes(test::kSampleSdp));
  EXPECT_EQ(referenced("6"), broadcast::TextBytes("v=0"));
  EXPECT_EQ(referenced("5"), std::nullopt);
  EXPECT_EQ(referenced("8"), broadcast::TextBytes("v=8"));
}

TEST_F(Container, WritesAuxiliaryDataWhole) {
  // More than 65,535 bytes, so a size kept in 16 bits would cut the file short.
  const Bytes picture(70'000, 0xAB);
  Decode(EsgContainerBuilder(EsgEncoding::kBim)
             .AddFile("cbms://h/logos/channel1", "image/JPEG", picture)
             .AddFile("cbms://h\\logos\\two.png", "image/png", Bytes(1))
             .AddFile("as\\it/is", "image/png", Bytes(1))
             .AddService(test::SampleService(1, "One")));
  // The extension comes from the media type where a cbms location has none; "two.png" does not get
  // a second one. A location without that scheme keeps its name as it is, even without an
  // extension.
  EXPECT_THAT(temp_.Files(),
              ElementsAre("a/b/acquisition/1.sdp", "a/b/as/it/is", "a/b/logos/channel1.jpg", "a/b/logos/two.png"));
  EXPECT_EQ(File("logos/channel1.jpg"), AsText(picture));
  EXPECT_EQ(ServiceIds().size(), 1u);
}

TEST_F(Container, NamesFromTheAirStayInsideTheFolder) {
  // Each ".." becomes "_", leading slashes are dropped and the line break in "4" turns into "_".
  // The media type "image/.." adds a dot and "..", hence "3...". The last name has 130 + 1 + 129 =
  // 260 characters, and no file is written for it.
  Decode(EsgContainerBuilder()
             .AddFile("../../1", "", Bytes(1))
             .AddFile("x\\..\\..\\2", "", Bytes(1))
             .AddFile("cbms://h/../3", "image/..", Bytes(1))
             .AddFile("//4\n", "", Bytes(1))
             .AddFile(std::string(130, 'x') + '/' + std::string(129, 'x'), "", Bytes(1)));
  DecodeAcquisition("x/../5", "<SDP>v=0</SDP>");
  DecodeAcquisition("6", "<SDPStream>v=0</SDPStream><SDPURI>..\\6</SDPURI>");
  DecodeAcquisition("../../7", "<NSC>QUFBQUFB</NSC>");
  DecodeAcquisition(std::string(300, 'x'), "<SDP>v=0</SDP>");
  EXPECT_THAT(temp_.Files(), UnorderedElementsAre("a/b/_/_/1", "a/b/x/_/_/2", "a/b/_/3...", "a/b/4_", "a/b/_/5.sdp",
                                                  "a/b/_/6", "a/b/NSC/_/_/7.nsc"));
  // The id is too long for a file, but the record is kept.
  EXPECT_TRUE(store_.FindAcquisition(std::string(300, 'x')));

  // The file really exists one level above the store folder, so the two lookups below fail because
  // of their paths and not for want of a file.
  test::WriteFile(temp_ / "a/planted", "secret");
  EXPECT_EQ(ReadSdpFile({.file_name = "../planted"}, folder_), std::nullopt);
  EXPECT_FALSE(StoreFolder(u"").Subfolder(temp_.Narrow() + "a").Has("planted"));
}

}  // namespace
}  // namespace zvmp::esg
