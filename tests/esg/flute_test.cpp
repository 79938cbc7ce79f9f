/*
 * Feeds hand-written bytes and XML to the receiving side of the guide, from the IP datagram
 * through the ALC packet and the FDT table to the finished object, its file name and the bootstrap
 * descriptors. The Channel fixture skips the wire: Announce merges a table into the session record
 * and Send hands it one packet. The record keeps its state between these calls, so their order is
 * part of what is tested.
 */
#include "broadcast/flute.h"

#include <gmock/gmock.h>

#include "esg/bootstrap/descriptors.h"
#include "esg/flute/session_record.h"
#include "esg/object_names.h"

namespace zvmp::esg {
namespace {

using broadcast::Hex;
using broadcast::Join;
using ::testing::ElementsAre;

TEST(Packets, AlcHeadersOfEveryShape) {
  // The flag bytes set the width of the fields and the third byte gives the header length in
  // words: 14A0 05 means 4 + 8 + 4 + 4 = 20 bytes. The key is the block number times 65536 plus
  // the symbol number, so block 1, symbol 5 gives 65541; codepoints 01 and 80 leave it 0.
  const struct {
    const char* header;
    uint64_t toi, key;
  } taken[] = {
      {"1000 02 00  00000000  0001 0005", 0, 65541},
      {"14A0 05 82  0000000000000000 00000001 00000007  0000 0002", 7, 2},
      {"14BC 08 00  0000000000000000 000000000001 010000000007 AAAAAAAA BBBBBBBB  0000 0000", 0x010000000007, 0},
      {"1010 03 81  00000000 0001 0007  00000002 0004 0003", 7, 0x20003},
      {"1010 03 81  00000000 0001 0007  00000002 0000 0009", 7, 0x20009},
      {"1010 03 01  00000000 0001 0007  00010002", 7, 0},
      {"1010 03 80  00000000 0001 0007  00000001 00000002", 7, 0},
  };
  for (const auto& [header, toi, key] : taken) {
    SCOPED_TRACE(header);
    const Bytes bytes = Join({Hex(header), Hex("D00D")});
    const AlcPacket packet = ParseAlcPacket(bytes).value();
    EXPECT_EQ(packet.toi, toi);
    EXPECT_EQ(packet.ordering_key, key);
    EXPECT_EQ(ToBytes(packet.payload), Hex("D00D"));
    // The bound spares the 2 bytes of payload: wherever the header is cut, the packet is refused.
    for (size_t size = 0; size < bytes.size() - 2; ++size) EXPECT_FALSE(ParseAlcPacket({bytes.data(), size}));
  }
  // With codepoint 81 a block length stands before the symbol number: symbol 4 of a block of 4
  // lies past the source symbols 0 to 3, while a length of 0, as in the table above, bounds
  // nothing.
  for (const char* dropped :
       {"2000 02 00 00000000 00000000", "1002 02 00 00000000 00000000",  // Version 2, closing.
        "1000 02 83 00000000 00000000 00000000",                         // Unknown FEC.
        "1000 02 81 00000000 00000000 0004 0004"}) {                     // A repair symbol.
    EXPECT_FALSE(ParseAlcPacket(Hex(dropped))) << dropped;
  }
}

TEST(Packets, HeaderExtensions) {
  // The extension 0102 is two words long and hides C0100009 inside it: a scan for the type C0 that
  // does not step by lengths would report instance 9.
  const AlcPacket packet =
      ParseAlcPacket(Hex("1000 0A 00 00000000  0102 C0100009 0000  4004 000000010000 0000 0400 00000040"
                         "C1000000 C01ABCDE  00000000"))
          .value();
  EXPECT_EQ(packet.transfer_length, 65536u);
  EXPECT_EQ(packet.fdt_instance_id, 0xABCDEu);
  // An extension of length 0 would hold the walk in place, and one of four words overruns the two
  // that are left of the header. The value is then absent, but the packet still counts.
  EXPECT_FALSE(ParseAlcPacket(Hex("1000 04 00 00000000  01000000 C0100001  00000000")).value().fdt_instance_id);
  EXPECT_FALSE(ParseAlcPacket(Hex("1000 04 00 00000000  4004 000000000001  00000000")).value().transfer_length);
}

TEST(Packets, OnlyWholeUdpDatagramsAreTaken) {
  const Bytes good = broadcast::Ipv4Packet({{{224, 1, 2, 3}, 4000}, Hex("D00D")}, 1);
  const Bytes padded = Join({good, Bytes(9)});
  EXPECT_EQ(ParseIpDatagram(padded).value().destination, (Endpoint{{false, {224, 1, 2, 3}}, 4000}));
  EXPECT_EQ(ToBytes(ParseIpDatagram(padded)->payload), Hex("D00D"));

  // The offsets fit an IPv4 header of 24 bytes, hence the 6 in 0x56: byte 29 is then the low half
  // of the UDP length. The right value is 10; 11 passes the end and 7 is less than the UDP header
  // itself.
  const std::pair<size_t, uint8_t> faults[] = {{0, 0x56}, {0, 0x44}, {3, 35},  {3, 20}, {6, 0x20},
                                               {7, 1},    {9, 6},    {29, 11}, {29, 7}};
  for (const auto& [place, value] : faults) {
    Bytes bad = good;
    bad.at(place) = value;
    EXPECT_FALSE(ParseIpDatagram(bad)) << place;
  }

  const Bytes ipv6 =
      Join({Hex("60000000 000A 11 40"), Bytes(16), Bytes(16, 0xFF), Hex("0001 0FA0 000A 0000 D00D")});
  EXPECT_EQ(ParseIpDatagram(ipv6).value().destination.address.bytes.back(), 0xFF);
}

TEST(Fdt, FilesTakeTheDefaultsOfTheirInstance) {
  const auto fdt =
      ParseFdtInstance(
          R"(<fl:FDT-Instance Complete="true" FullFDT="1" Content-Type="a/b" FEC-OTI-Encoding-Symbol-Length="512">
           <File TOI="7" Content-Location="x" Transfer-Length="20" Content-Length="500" Content-Type="c/d"/>
           <File Content-Location="no TOI"/><Extra Content-Type="no"/><File Content-Length="500" TOI="4294967299"/>
         </fl:FDT-Instance>)",
          5)
          .value();
  // A FullFDT of 1 does not count as true here.
  EXPECT_TRUE(fdt.complete && !fdt.full_fdt);
  ASSERT_EQ(fdt.files.size(), 2u);
  EXPECT_EQ(fdt.files[0].content_type + fdt.files[1].content_type, "c/da/b");
  EXPECT_EQ(fdt.files[0].transfer_length, 20u);
  // Content-Length stands in for a missing Transfer-Length. The TOI below, 2^32 + 3, must keep its
  // upper bits.
  EXPECT_EQ(fdt.files[1].transfer_length, 500u);
  EXPECT_EQ(fdt.files[1].toi, 4294967299u);
  EXPECT_EQ(fdt.files[1].fec.encoding_symbol_length, 512);
  EXPECT_FALSE(ParseFdtInstance("<FDT-Instance><File TOI='1'/>", 1));
}

TEST(ReceivedRanges, TheOldestGoWhenTheLimitIsPassed) {
  PendingData pending(2500);
  ReceivedRangeList first(pending), second(pending);
  first.Insert(1, Bytes(500));
  second.Insert(1, Bytes(10, 2));  // Cut short.
  second.Insert(1, Bytes(700, 2));
  second.Insert(1, Bytes(700, 9));
  first.Insert(2, Bytes(500));
  EXPECT_EQ(first.BytesReceived(), 1000u);
  // The payloads add up to 1000 + 700 + 700 = 2400, below the limit of 2500, yet both pieces of
  // the older list go: more than payload is counted. Take then joins by key, not by arrival, and
  // shows that the later 9s of equal length did not replace the 2s.
  second.Insert(0, Bytes(700, 1));
  EXPECT_EQ(first.BytesReceived(), 0u);
  EXPECT_EQ(second.Take(701), Join({Bytes(700, 1), {2}}));
  for (uint64_t key = 0; key < 100; ++key) first.Insert(key, Bytes(1));
  EXPECT_LT(first.BytesReceived(), 20u);
}

class Channel : public testing::Test {
 protected:
  void Announce(uint32_t id, const std::string& flags, const std::string& files) {
    const auto fdt = ParseFdtInstance("<FDT-Instance " + flags + ">" + files + "</FDT-Instance>", id).value();
    if (channel_.Accepts(fdt)) channel_.MergeFdtFileList(fdt, [](auto&) { return FluteObjectState::kWanted; });
  }

  static std::string File(int toi, const std::string& location, const std::string& more = "") {
    return "<File TOI='" + std::to_string(toi) + "' Content-Location='" + location + "' " + more + "/>";
  }

  /// The object that the packet completes, as "location=content".
  std::string Send(uint64_t toi, uint64_t key, std::string_view data, std::optional<uint64_t> length = {}) {
    const auto done = channel_.AddObjectPacket({toi, {}, length, key, AsBytes(data)});
    if (!done) return "";
    done->object.state = FluteObjectState::kWritten;
    return done->object.file.content_location + '=' + std::string(AsText(done->content));
  }

  std::string Locations() const {
    std::string all;
    for (const auto& [toi, object] : channel_.AllObjects()) all += object.file.content_location;
    return all;
  }

  PendingData pending_{1 << 20};
  FluteSessionRecord channel_{pending_};
};

TEST_F(Channel, OnlyANewerFullTableReplacesAFullOne) {
  EXPECT_FALSE(channel_.IsComplete());
  // The partial table 9 does not keep the full table 5 out, and 5 drops its file p. Within a table
  // the first entry for a TOI wins, so 3 stays a. After that, a repeat of table 5 and the partial
  // table 6 are ignored.
  Announce(9, "", File(1, "p"));
  Announce(5, "FullFDT='true'", File(7, "b") + File(3, "a") + File(3, "x"));
  Announce(5, "FullFDT='true'", File(1, "x"));
  Announce(6, "", File(1, "x"));
  EXPECT_EQ(Locations(), "ab");
  Announce(6, "FullFDT='true'", File(1, "c"));
  EXPECT_EQ(Locations(), "c");
}

TEST_F(Channel, PartialTablesAddAndUpdate) {
  Announce(1, "", File(3, "a", "Content-Length='2' Content-Type='t'") + File(7, "b"));
  Announce(2, "", File(3, "a") + File(7, "x") + File(5, "c", "Content-Length='33554433'"));
  // Still awaited, TOI 7 keeps its location b, and TOI 3 keeps the type that table 2 leaves out.
  // The file c, one byte over 32 MiB, does not hold up IsComplete below.
  EXPECT_EQ(Locations(), "acb");
  EXPECT_EQ(channel_.AllObjects().begin()->second.file.content_type, "t");
  EXPECT_EQ(Send(3, 0, "123"), "a=12");
  EXPECT_EQ(Send(7, 0, "1", 1), "b=1");
  EXPECT_TRUE(channel_.IsComplete());

  for (int round = 0; round < 2; ++round) {  // Old and new tables take turns in a carousel.
    // The changed entries make both objects wanted again in the first round. Table 1, coming back
    // after it, must not undo that, and the second round must not complete anything twice.
    Announce(3, "", File(3, "a", "Content-Length='3'") + File(7, "d", "Content-Length='1'"));
    Announce(1, "", File(3, "a", "Content-Length='2'") + File(7, "b"));
    EXPECT_EQ(Send(3, 0, "123") + Send(7, 0, "2"), round == 0 ? "a=123d=2" : "");
  }
}

TEST_F(Channel, AnObjectWaitsForABelievableLength) {
  Announce(1, "", File(1, "a"));
  EXPECT_EQ(Send(1, 1, "cd") + Send(1, 0, "ab") + Send(1, 2, "ef", uint64_t{1} << 47), "");
  // The length 2^47 was not believed. Even with a length of 5, the pieces ab, cd and ef do not
  // complete the object; a new piece for key 2 does, and one byte of its 70,000 is used.
  EXPECT_EQ(Send(1, 0, "ab", 5), "");
  EXPECT_EQ(Send(1, 2, std::string(70'000, 'e')), "a=abcde");
}

TEST(ObjectNames, FollowTheLocationTheVersionAndTheEncoding) {
  FdtFileRecord file{{.content_type = "application/vnd.dvb.esgcontainer", .content_encoding = "gzip"}};
  file.toi = 0x1'0000'1203;
  file.content_location = "file://urn:dvb:ipdc:esg:cid:3";
  // The version is read from the low bits of the TOI: 8 bits of 0x1203 are 3. A width of 200
  // yields 4611, which is 0x1203 without the bit at 2^32, so the upper half never counts.
  for (const auto& [bits, version] : {std::pair<uint8_t, std::string>{8, "_v3"}, {0, ""}, {200, "_v4611"}}) {
    file.version_id_length = bits;
    EXPECT_EQ(BuildObjectFileName(file), "urn_dvb_ipdc_esg_cid_3" + version + ".gz");
  }
  EXPECT_TRUE(IsInitContainerName("urn_dvb_ipdc_esg_cid_0.gz"));
  EXPECT_FALSE(IsInitContainerName("urn_dvb_ipdc_esg_cid_01"));
  EXPECT_TRUE(IsContainerName("urn_dvb_ipdc_esg_cid_01"));
  EXPECT_FALSE(IsContainerName("logo.png"));
}

TEST(Bootstrap, Descriptors) {
  // The count promises three entries, but the third breaks off and is left out. The second gives
  // its length as 0 and is read all the same, so the fields decide where it ends. BF and 7F differ
  // in their two top bits, which choose the stream mode and the address family.
  const auto entries =
      ParseEsgAccessDescriptor(Join({Hex("0003  01 8105 BF 0002 0A000001 E0000001 0FA0 0007"), Hex("01 00 7F 0001"),
                                     Bytes(16), Bytes(16, 0xFF), Hex("0FA1 0008  01 0F 3F 0003")}));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].multiple_stream_transport);
  EXPECT_EQ(entries[0].destination, (Endpoint{{false, {224, 0, 0, 1}}, 4000}));
  EXPECT_TRUE(entries[1].destination.address.is_ipv6);
  EXPECT_EQ(entries[1].tsi, 8);

  // The text ends before ServiceProvider is closed, and the provider is read nonetheless. It is
  // copied out, because the list it comes from is a temporary.
  const auto provider = EsgParseProviderDiscoveryBuffer(R"(<ESGProviderDiscovery><ServiceProvider>
      <ProviderName xml:lang="en"> A &amp; B </ProviderName><ProviderID>
        1&#50;
      </ProviderID><ProviderLogo><TitleImage><MediaUri>logo</MediaUri>
        <InlineMedia><MediaData16>AB</MediaData16></InlineMedia></TitleImage><mpeg7:TitleAudio/></ProviderLogo>)")
                            .at(0);
  EXPECT_EQ(provider.provider_name.value().text, "A & B");
  EXPECT_EQ(provider.provider_id, 12u);
  const EsgTitleImage& logo = provider.provider_logo.value().title_image.value();
  EXPECT_THAT((std::array{logo.media_uri, logo.inline_media.value().media_data16}), ElementsAre("logo", "AB"));
  EXPECT_FALSE(provider.provider_logo->title_audio);
}

}  // namespace
}  // namespace zvmp::esg
