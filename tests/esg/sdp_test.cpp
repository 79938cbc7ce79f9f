/*
 * Feeds hand-written session descriptions to the parser and checks the results at two levels.
 * SdpParse fills a session that the caller owns and says whether the text was accepted;
 * SdpFillStreamInfo then sorts a parsed session into audio and video lists, while ParseSdpStreams
 * goes from text to stream descriptors in one call. The tests fix how faults differ: some bad
 * lines are passed over, some empty the session, and some end the reading but keep what came
 * before. String fields are often joined so that one comparison covers several of them.
 */
#include <gmock/gmock.h>

#include "esg/samples.h"
#include "esg/sdp/sdp_stream_info.h"
#include "esg/sdp/sdp_streams.h"

namespace zvmp::esg {
namespace {

using broadcast::Hex;
using ::testing::ElementsAre;

TEST(SdpParser, ReadsEveryKindOfLine) {
  SdpSession session;
  // CR LF, LF and a lone CR must each end a line, and blank lines count for nothing. Lines before
  // the first m= belong to the session, later ones to the latest m=. After an m=, even "nonsense"
  // and "b=broken" are passed over.
  ASSERT_TRUE(SdpParse(
      "\r\nv=1\r\no=jdoe 28 29 IN IP6 ff15::1\n\n\ns=A name\ri=Info\nu=http://x\ne=a@b\np=+1\n"
      "c=IN IP4 224.2.1.1/127/3\nb=AS:384\nb=X:1\nt=1 2\nr=7 1 0 25\nz=10 -1h 20 0\nk=prompt\nx=what\na=recvonly\n"
      "m=video 1/2 RTP/AVPF 96 97\nm=data 2 udp x\nnonsense\nb=broken\ns=\nk=clear:a:b\na=x:\nm=text 3 tcp y",
      session));
  EXPECT_EQ(session.version, 1u);
  EXPECT_EQ(session.origin.username + session.origin.session_version + session.origin.address, "jdoe29ff15::1");
  EXPECT_EQ(session.origin.address_type_code, SdpAddressType::kIpv6);
  EXPECT_EQ(session.session_name + session.information + session.uri + session.email + session.phone,
            "A nameInfohttp://xa@b+1");
  EXPECT_EQ(session.connection.address, "224.2.1.1");
  EXPECT_EQ(session.connection.ttl, 127);
  EXPECT_EQ(session.bandwidths.at(0).modifier_code, SdpBandwidthModifier::kApplicationSpecific);
  EXPECT_EQ(session.bandwidths.at(1).value, 1);
  // Taken apart: "2" is the stop of t=1 2, "0 25" is what r=7 1 0 25 leaves after its first two
  // fields, and "prompt" is a key with a method and no value.
  EXPECT_EQ(session.timings.at(0).stop + session.repeat.offsets + session.key.method, "20 25prompt");
  EXPECT_EQ(session.time_zones.at(0).offset + session.time_zones.at(1).adjustment_time, "-1h20");
  EXPECT_EQ(session.attributes.at(0).name, "recvonly");
  ASSERT_EQ(session.media.size(), 3u);
  EXPECT_EQ(session.media[0].transport_code, SdpTransportCode::kRtpAvp);
  EXPECT_EQ(session.media[0].formats, "96 97");
  // The key splits at its first colon, so clear:a:b leaves a:b whole. It stands after three
  // unusable lines, which shows that reading went on past them.
  EXPECT_EQ(session.media[1].key.value, "a:b");
  EXPECT_EQ(session.media[1].attributes.size(), 1u);
  EXPECT_EQ(session.media[2].media_code, SdpMediaCode::kText);
}

TEST(SdpParser, ABadSessionLineIsPassedOverUnlessTheStreamsNeedIt) {
  // One session serves the whole test, so a parse that did not clear it first would pile up media
  // and carry old fields along.
  SdpSession session;
  // As devices send them: an origin without its session id, timing and repeat lines with fields missing.
  for (const std::string line : {"o=-0 0 IN IP4 127.0.0.1", "o=a b", "s=", "i=", "u=", "e=", "p=", "b=AS", "b=:1",
                                 "t=0", "r=1 2", "k=", "k=a:"}) {
    EXPECT_TRUE(SdpParse("s=kept\n" + line + "\nm=video 1 RTP/AVP 96\na=control:x", session)) << line;
    EXPECT_EQ(session.session_name + session.information + session.uri + session.email + session.phone, "kept")
        << line;
    // A line with fields missing leaves no part of itself behind: "o=a b" sets no username and
    // "k=a:" no method.
    EXPECT_EQ(session.origin.username + session.key.method + session.repeat.offsets, "") << line;
    EXPECT_TRUE(session.bandwidths.empty() && session.timings.empty()) << line;
    ASSERT_EQ(session.media.size(), 1u) << line;
    EXPECT_EQ(session.media[0].attributes.size(), 1u) << line;
  }
  // What the streams are read from, or what says that this is not a description at all.
  for (const std::string line : {"v=x", "c=IN IP4", "a=", "m=video 1"}) {
    // Unlike the lines above, these fail the parse and empty the session: even the s=kept read
    // before them is gone.
    EXPECT_FALSE(SdpParse("s=kept\n" + line + "\nm=video 1 RTP/AVP 96", session)) << line;
    EXPECT_EQ(session.session_name, "") << line;
    EXPECT_TRUE(session.media.empty()) << line;
  }
}

TEST(SdpParser, ALineThatIsNotALineEndsTheDescription) {
  SdpSession session;
  // Before any m=, a line without its = stops the reading and gives false, yet what was read
  // stays: "kept" is there, "late" is not.
  EXPECT_FALSE(SdpParse("s=kept\nbroken\ni=late", session));
  EXPECT_EQ(session.session_name + session.information, "kept");
  EXPECT_FALSE(SdpParse("\r\n\n", session));
}

TEST(SdpParser, ReadsNoMoreLinesThanARealDescriptionCouldHave) {
  std::string text;
  for (size_t i = 0; i < kMaxSdpLines; ++i) text += "a=x\n";
  SdpSession session;
  EXPECT_TRUE(SdpParse(text, session));
  // The text already holds kMaxSdpLines lines, so this m= is one too many: the parse fails, the
  // attributes stay and the media is not read.
  EXPECT_FALSE(SdpParse(text + "m=audio 1 udp 2", session));
  EXPECT_EQ(session.attributes.size(), kMaxSdpLines);
  EXPECT_TRUE(session.media.empty());
}

TEST(SdpParser, DataUrls) {
  // The base64 marker is matched in capitals too, and rest holds the still encoded text after the
  // comma.
  const SdpDataUrl coded = ParseDataUrl("data:application/x;BASE64,QQ==").value();
  EXPECT_THAT((std::array{coded.type, coded.subtype, coded.rest}), ElementsAre("application", "x", "QQ=="));
  EXPECT_TRUE(coded.is_base64);
  const SdpDataUrl plain = ParseDataUrl("DATA:text/plain,hi").value();
  EXPECT_THAT((std::array{plain.media_type, plain.subtype, plain.data}),
              ElementsAre("text/plain,hi", "plain", "hi"));
  EXPECT_FALSE(ParseDataUrl("dat:x"));
}

TEST(SdpStreams, AudioComesFirstAndAStreamsOwnAddressWins) {
  const auto streams =
      ParseSdpStreams("a=pgmpu:data:application/vnd.ms.wms-hdr.asfv1;base64,QVNG\n" +
                      std::string(test::kSampleSdp) + "c=IN IP6 ff15::2" + '\0' + "\nm=audio 1 udp 2");
  EXPECT_THAT(streams, ElementsAre(SdpStreamDescriptor{true,
                                                       "ff15::2",
                                                       5002,
                                                       StreamCodec{16},
                                                       48000,
                                                       97,
                                                       StreamConfigKind::kAudio,
                                                       {Hex("1190")},
                                                       false,
                                                       Hex("415346")},
                                   SdpStreamDescriptor{false,
                                                       "232.0.1.1",
                                                       5000,
                                                       StreamCodec{33},
                                                       90000,
                                                       96,
                                                       StreamConfigKind::kVideo,
                                                       {Hex("6742E00D"), Hex("68CE")}}));
}

TEST(SdpStreams, CodecsAndTheirConfigurations) {
  const std::string long_config(40, 'a');
  // Audio has one blob and video two, left empty when their text cannot be decoded. In the first
  // H264 row, E1 announces one set of 2 bytes, 6742; then 02 announces two more, 68 and 6901,
  // joined as 686901. In the next row the second set claims 9 bytes that are not there, so just 67
  // is kept.
  const struct {
    std::string media, encoding, parameters;
    uint32_t codec;
    std::vector<Bytes> blobs;
  } cases[] = {
      {"audio", "amr", "crc=0;octet-align=1; mode-set=0,2", 18, {ToBytes(AsBytes("octet-align=1"))}},
      {"audio", "MP4A-LATM", "CONFIG=" + long_config, 21, {Hex(long_config)}},
      {"audio", "enc-mpeg4-generic", "config=11zz", 16, {{}}},
      {"audio", "x-asf-pf", "", 23, {{}}},
      {"audio", "vorbis", "", 0, {{}}},
      {"video", "x-asf-pf", "config=01", 37, {{}, {}}},
      {"video", "MP4V-ES", "config=000001B0", 32, {Hex("000001B0"), {}}},
      {"video", "H264", "config=0142E00DFFE1000267420200016800026901", 33, {Hex("6742"), Hex("686901")}},
      {"video", "H264", "config=0142E00DFFE20001670009", 33, {Hex("67"), {}}},
      {"video", "enc-mpeg4-generic", "sprop-parameter-sets=Z0Lg,aM4", 33, {Hex("6742E0"), {}}},
      {"video", "H264", "sprop-parameter-sets=Z0LgD,aM4=", 33, {{}, {}}},
  };
  for (const auto& [media, encoding, parameters, codec, blobs] : cases) {
    SCOPED_TRACE(encoding + ' ' + parameters);
    // The fmtp line comes before the rtpmap line that gives its payload type a meaning, so
    // parameters must be matched after both are read. The stream takes type 99 from there, not the
    // 0 of the m= line, and the broken rtpmap for 98 does not displace it.
    const auto streams = ParseSdpStreams("m=" + media + " 1 RTP/AVP 0\na=fmtp:99 " + parameters + "\na=RTPMAP:99 " +
                                         encoding + "/8000\na=rtpmap:98 broken");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, StreamCodec{codec});
    EXPECT_EQ(streams[0].payload_type, 99u);
    EXPECT_EQ(streams[0].blobs, blobs);
    EXPECT_EQ(streams[0].encrypted, encoding.starts_with("enc-"));
  }
}

TEST(SdpStreams, FormatParametersNeedTheirPayloadTypeAndASpace) {
  const struct {
    const char* line;
    Bytes config;
  } cases[] = {{"a=fmtp: 97 config=1190", Hex("1190")}, {"a=fmtp:x config=1190", {}}, {"a=fmtp:97config=1190", {}}};
  for (const auto& [line, config] : cases) {
    const auto streams =
        ParseSdpStreams("m=audio 1 RTP/AVP 97\na=rtpmap:97 mpeg4-generic/48000\n" + std::string(line));
    // Parameters that cannot be matched cost the stream its configuration, not its place in the
    // list.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].blobs, std::vector<Bytes>{config}) << line;
  }
}

TEST(SdpStreams, TakesSixteenOfAKind) {
  std::string text = "m=data 1 udp 2\n";
  for (int i = 0; i < 20; ++i) text += "m=audio 1 udp 258\n";
  SdpSession session;
  SdpParse(text + "m=video 1 udp 2", session);
  const SdpStreamInfo info = SdpFillStreamInfo(session);
  EXPECT_EQ(info.audio.size(), 16u);
  // The format 258 does not fit in eight bits and comes out as 258 - 256 = 2.
  EXPECT_EQ(info.audio.at(0).payload_type, 2u);
  // The index counts media sections of every kind, kept or not: data is 0, the twenty audio
  // sections are 1 to 20, and video is 21.
  EXPECT_EQ(info.video.at(0).media_index, 21u);
}

}  // namespace
}  // namespace zvmp::esg
