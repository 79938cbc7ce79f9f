// Session descriptions of real devices, against what a generic SDP reader reads in them.
#include <nlohmann/json.hpp>

#include <gmock/gmock.h>

#include "broadcast/bit_writer.h"
#include "esg/sdp/sdp_stream_info.h"
#include "support/captures.h"

namespace zvmp::esg {
namespace {

using Json = nlohmann::json;

// The reader gives numbers where the text holds digits alone.
std::string TextOf(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// An empty list where the reader gives none.
const Json& List(const Json& object, const char* name) {
  // Static, because the function returns a reference that has to outlive the call. The name is
  // checked first, since operator[] of a const object must not be asked for a missing key.
  static const Json kEmpty = Json::array();
  return object.contains(name) ? object[name] : kEmpty;
}

std::string Lower(std::string text) {
  // A negative char passed to tolower would be undefined, hence the unsigned parameter.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// RFC 4648, written here so that the expected bytes do not come from the decoder under test.
Bytes FromBase64(std::string_view text) {
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char digit : text.substr(0, text.find('='))) {
    bits = bits << 6 | static_cast<uint32_t>(kDigits.find(digit));
    count += 6;
    // Each digit adds 6 bits, and a byte leaves as soon as 8 are there; the cast drops the bits
    // sent before. QUI= gives 16, 20 and 8: 12 bits yield 0x41 with 4 left over, 10 bits yield
    // 0x42, and the last 2 are discarded.
    if (count >= 8) bytes.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
  }
  return bytes;
}

struct FormatParameter {
  std::string name;  ///< In small letters: the names are case-blind (RFC 4566, 6.).
  std::string value;
  std::string text;  ///< As written, name and value.
};

// The parameters of a medium's first fmtp, in their order.
std::vector<FormatParameter> FormatParameters(const Json& medium) {
  std::vector<FormatParameter> parameters;
  if (List(medium, "fmtp").empty()) return parameters;
  // A view into the JSON string itself: get_ref makes no copy, so the views below hold as long as
  // medium does.
  std::string_view rest = medium["fmtp"][0]["config"].get_ref<const std::string&>();
  while (!rest.empty()) {
    std::string_view text = rest.substr(0, rest.find(';'));
    // The last parameter has no semicolon after it, and removing more than is left would be
    // undefined. For "a=1; b=2" the first pass drops 4 characters and the second min(5, 4).
    rest.remove_prefix(std::min(text.size() + 1, rest.size()));
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // Split at the first equals sign, so the padding at the end of a base64 value stays in the
    // value. Parts without one are skipped.
    const size_t equals = text.find('=');
    if (equals != text.npos)
      parameters.push_back(
          {Lower(std::string(text.substr(0, equals))), std::string(text.substr(equals + 1)), std::string(text)});
  }
  return parameters;
}

// Takes the name in small letters. A missing parameter reads like an empty one, and the first of
// several counts.
std::string ValueOf(const std::vector<FormatParameter>& parameters, std::string_view name) {
  const auto found = std::ranges::find(parameters, name, &FormatParameter::name);
  return found == parameters.end() ? "" : found->value;
}

// The payload formats of RFC 3640 and RFC 6184 that the streams interpret or that only the depacketiser needs.
bool IsKnownFormatParameter(const std::string& name) {
  // Whatever is not listed here is expected in other_param, so a parameter that the streams learn
  // to read has to be added, in small letters.
  constexpr std::string_view kKnown[] = {"config",
                                         "mode",
                                         "sprop-parameter-sets",
                                         "packetization-mode",
                                         "profile-level-id",
                                         "streamtype",
                                         "sizelength",
                                         "indexlength",
                                         "indexdeltalength",
                                         "ctsdeltalength",
                                         "dtsdeltalength",
                                         "randomaccessindication",
                                         "streamstateindication",
                                         "profile"};
  return std::ranges::find(kKnown, name) != std::end(kKnown);
}

// The encodings that the captures use, by their registered names.
SdpCodec CodecOf(const std::string& encoding) {
  const std::map<std::string, SdpCodec> kCodecs = {
      {"h264", SdpCodec::kH264}, {"mpeg4-generic", SdpCodec::kMpeg4Generic}, {"l24", SdpCodec::kL24}};
  const auto found = kCodecs.find(Lower(encoding));
  // A capture with a new encoding fails here by name instead of passing as kUnknown. The test runs
  // on, since ADD_FAILURE does not return.
  if (found == kCodecs.end()) ADD_FAILURE() << "no codec named here for " << encoding;
  return found == kCodecs.end() ? SdpCodec::kUnknown : found->second;
}

// Gives the values in their order, repeated ones included. The argument must come in small
// letters, because only the attribute's own name is lowered.
std::vector<std::string> AttributeValues(const SdpSection& section, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& attribute : section.attributes) {
    if (Lower(attribute.name) == name) values.push_back(attribute.value);
  }
  return values;
}

// Looks at this section alone: a direction given for the whole session is not passed on to a
// medium.
std::string Direction(const SdpSection& section) {
  for (const auto& attribute : section.attributes) {
    for (const char* direction : {"sendrecv", "sendonly", "recvonly", "inactive"}) {
      if (attribute.name == direction) return direction;
    }
  }
  return "";
}

SdpAddressType AddressTypeOf(const Json& version) {
  return version == 6 ? SdpAddressType::kIpv6 : SdpAddressType::kIpv4;
}

void ExpectConnection(const Json& expected, const SdpConnection& connection) {
  if (expected.is_null()) {
    EXPECT_EQ(connection.address, "");
    return;
  }
  // The reader keeps the TTL in the address.
  const std::string place = expected["ip"];
  const size_t slash = place.rfind('/');
  EXPECT_EQ(connection.address, place.substr(0, slash));
  EXPECT_EQ(connection.ttl, slash == place.npos ? 0 : std::stoi(place.substr(slash + 1)));
  EXPECT_EQ(connection.network_type_code, SdpNetworkType::kInternet);
  EXPECT_EQ(connection.address_type_code, AddressTypeOf(expected["version"]));
}

void ExpectMedium(const Json& expected, const MediaDescriptionStruct& medium) {
  EXPECT_EQ(medium.media, expected["type"]);
  EXPECT_EQ(medium.port, TextOf(expected["port"]));
  EXPECT_EQ(medium.transport, expected["protocol"]);
  EXPECT_EQ(medium.formats, TextOf(expected["payloads"]));
  EXPECT_EQ(medium.information, expected.value("description", ""));
  std::vector<std::string> rtpmaps, fmtps, bandwidths, controls;
  for (const Json& map : List(expected, "rtp")) {
    // Puts the value back together as it is written, such as "97 mpeg4-generic/48000/2"; the part
    // after the rate appears only if the reader found one.
    rtpmaps.push_back(TextOf(map["payload"]) + ' ' + TextOf(map["codec"]) + '/' + TextOf(map["rate"]) +
                      (map.contains("encoding") ? '/' + TextOf(map["encoding"]) : ""));
  }
  for (const Json& format : List(expected, "fmtp"))
    fmtps.push_back(TextOf(format["payload"]) + ' ' + TextOf(format["config"]));
  if (expected.contains("control")) controls.push_back(expected["control"]);
  EXPECT_EQ(AttributeValues(medium, "rtpmap"), rtpmaps);
  EXPECT_EQ(AttributeValues(medium, "fmtp"), fmtps);
  EXPECT_EQ(AttributeValues(medium, "control"), controls);
  EXPECT_EQ(Direction(medium), expected.value("direction", ""));
  for (const Json& bandwidth : List(expected, "bandwidth"))
    bandwidths.push_back(TextOf(bandwidth["type"]) + ':' + TextOf(bandwidth["limit"]));
  std::vector<std::string> read;
  for (const SdpBandwidth& bandwidth : medium.bandwidths)
    read.push_back(bandwidth.modifier + ':' + std::to_string(bandwidth.value));
  EXPECT_EQ(read, bandwidths);
}

// What the controls are given of one medium.
void ExpectStream(const Json& expected, uint32_t index, const SdpStream& stream) {
  EXPECT_EQ(stream.media_index, index);
  EXPECT_EQ(stream.port, expected["port"]);
  // Null stands for a medium without rtpmap. Its payload type then comes from the m= line, where
  // stoul stops at the first blank, so "0 8" gives 0; the clock rate is expected to be 0 and the
  // codec kUnknown.
  const Json map = List(expected, "rtp").empty() ? Json() : expected["rtp"][0];
  EXPECT_EQ(stream.payload_type,
            map.is_null() ? std::stoul(TextOf(expected["payloads"])) : map["payload"].get<uint32_t>());
  EXPECT_EQ(stream.clock_rate, map.is_null() ? 0 : map["rate"].get<uint32_t>());
  EXPECT_EQ(stream.codec, map.is_null() ? SdpCodec::kUnknown : CodecOf(map["codec"]));
  EXPECT_FALSE(stream.encrypted);
  // The last parameter that is not known.
  std::string other;
  // There is no break, so a later unknown parameter replaces an earlier one: "x=1; mode=m; y=2"
  // leaves "y=2".
  for (const auto& [name, value, text] : FormatParameters(expected)) {
    if (!IsKnownFormatParameter(name)) other = text;
  }
  EXPECT_EQ(stream.other_param, other);
}

class SdpCapture : public testing::TestWithParam<const char*> {};

TEST_P(SdpCapture, ReadsAsAGenericReaderDoes) {
  const Json expected = Json::parse(test::ReadExpectedText(GetParam()))["sdp"];
  SdpSession session;
  ASSERT_TRUE(SdpParse(AsText(test::ReadFile(test::CapturePath(GetParam()))), session));

  EXPECT_EQ(session.version, expected["version"]);
  const Json& origin = expected.value("origin", Json::object());
  EXPECT_EQ(session.origin.username, origin.value("username", ""));
  // Calling value with a string default throws when the entry is a number, and the reader turns
  // IDs of digits alone into numbers, hence the detour through TextOf.
  EXPECT_EQ(session.origin.session_id, origin.contains("sessionId") ? TextOf(origin["sessionId"]) : "");
  EXPECT_EQ(session.origin.session_version,
            origin.contains("sessionVersion") ? TextOf(origin["sessionVersion"]) : "");
  EXPECT_EQ(session.origin.network_type, origin.value("netType", ""));
  EXPECT_EQ(session.origin.address_type, origin.contains("ipVer") ? "IP" + TextOf(origin["ipVer"]) : "");
  EXPECT_EQ(session.origin.address, origin.value("address", ""));
  EXPECT_EQ(session.session_name, expected["name"]);
  ExpectConnection(expected.value("connection", Json()), session.connection);
  ASSERT_EQ(session.timings.size(), 1u);
  EXPECT_EQ(session.timings[0].start, TextOf(expected["timing"]["start"]));
  EXPECT_EQ(session.timings[0].stop, TextOf(expected["timing"]["stop"]));
  EXPECT_EQ(AttributeValues(session, "control"),
            expected.contains("control") ? std::vector{TextOf(expected["control"])} : std::vector<std::string>{});

  // Has to hold before the loop, which uses one index for both lists.
  ASSERT_EQ(session.media.size(), List(expected, "media").size());
  const SdpStreamInfo info = SdpFillStreamInfo(session);
  const std::string place = expected.contains("connection") ? expected["connection"]["ip"] : "";
  EXPECT_EQ(info.address, place.substr(0, place.find('/')));
  // Audio and video have lists of their own in info, while media_index counts all media: in a
  // session of video, then audio, the audio stream is audio[0] with media_index 1. Media of other
  // types are compared as sections only.
  size_t audio = 0, video = 0;
  for (uint32_t index = 0; index < session.media.size(); ++index) {
    const Json& medium = expected["media"][index];
    SCOPED_TRACE(medium["type"]);
    ExpectMedium(medium, session.media[index]);
    const auto parameters = FormatParameters(medium);
    if (medium["type"] == "audio") {
      ASSERT_LT(audio, info.audio.size());
      ExpectStream(medium, index, info.audio[audio]);
      // The counter moves on in this last use, after ExpectStream has read the same entry.
      EXPECT_EQ(info.audio[audio++].config_bytes, broadcast::Hex(ValueOf(parameters, "config")));
    } else if (medium["type"] == "video") {
      ASSERT_LT(video, info.video.size());
      ExpectStream(medium, index, info.video[video]);
      // A comma separates the two sets. With none, substr up to npos takes the whole value as the
      // first set, and the second has to be empty.
      const std::string sets = ValueOf(parameters, "sprop-parameter-sets");
      EXPECT_EQ(info.video[video].parameter_set1, FromBase64(sets.substr(0, sets.find(','))));
      EXPECT_EQ(info.video[video++].parameter_set2,
                sets.find(',') == sets.npos ? Bytes() : FromBase64(sets.substr(sets.find(',') + 1)));
    }
  }
  // Catches streams in info that no medium accounts for.
  EXPECT_EQ(info.audio.size(), audio);
  EXPECT_EQ(info.video.size(), video);
  EXPECT_FALSE(info.asf_header);
}

INSTANTIATE_TEST_SUITE_P(Devices, SdpCapture,
                         testing::Values("sdp-sony-camera.sdp", "sdp-livereporter.sdp", "sdp-fritzbox-cable.sdp",
                                         "sdp-dante-multicast.sdp"),
                         [](const auto& info) {
                           // sdp-sony-camera.sdp: sonycamera
                           std::string name(info.param);
                           // The prefix has 4 characters and the dot is at 15, so 11 remain,
                           // "sony-camera". The hyphen goes next, because test names may not hold
                           // one; the names left over must still differ from each other.
                           name = name.substr(4, name.find('.') - 4);
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace zvmp::esg
