/*
 * Splits a session description into lines and stores each in the session or, after the first m=
 * line, in the latest media description. The small readers take the text after "x=" and return
 * false when it is malformed; SdpParse alone decides whether that refuses the description or only
 * skips the line. Codes are stored beside the original words, so unknown words are not lost.
 * Attribute names and data URLs are interpreted separately, on request, once the session has been
 * parsed.
 */
#include "esg/sdp/sdp_parser.h"

#include <array>

#include "esg/ascii.h"
#include "platform/log.h"

namespace zvmp::esg {
namespace {

// A run of these counts as one break, so CR LF, a lone LF and blank lines are all handled alike.
constexpr std::string_view kLineBreaks = "\r\n";
/// The letters of the session lines that speak of the session and not of its streams. Devices send them with fields
/// missing, so one that does not parse is passed over, as a bad line within a media description is, and the media
/// are kept. A bad version, connection, attribute or media line still refuses the whole description.
constexpr std::string_view kPassedOverSessionLines = "osiuepbtrzk";

/// The code of the word that `text` begins with; the words are in the order of their codes, from 1.
template <typename Code>
Code CodeOf(std::string_view text, std::initializer_list<std::string_view> words) {
  // Only the beginning has to match, so "RTP/AVPF" gets the code of "RTP/AVP". The first match
  // wins, and a word that begins another would have to stand after it. The one added to the index
  // leaves 0 for kOther: "IP6" is at index 1 and gives code 2.
  const auto found = std::ranges::find_if(words, [&](std::string_view word) { return text.starts_with(word); });
  return found == words.end() ? Code::kOther : static_cast<Code>(found - words.begin() + 1);
}

SdpNetworkType NetworkTypeOf(std::string_view text) { return CodeOf<SdpNetworkType>(text, {"IN"}); }
SdpAddressType AddressTypeOf(std::string_view text) { return CodeOf<SdpAddressType>(text, {"IP4", "IP6"}); }

/// So many fields, none of them empty, the last being the rest of the line.
template <size_t kCount>
std::optional<std::array<std::string, kCount>> Fields(std::string_view value, char separator = ' ') {
  std::array<std::string, kCount> fields;
  for (std::string& field : fields) {
    // The address of the element tells whether it is the last, which takes the rest with any
    // separators still in it. Two separators in a row make an empty field and so refuse the line.
    field = &field == &fields.back() ? value : TakeField(value, separator);
    if (field.empty()) return std::nullopt;
  }
  return fields;
}

// An empty value is reported as malformed and does not erase the text of an earlier line.
bool ReadText(std::string_view value, std::string& text) {
  if (!value.empty()) text = value;
  return !value.empty();
}

bool ReadVersion(std::string_view value, uint32_t& version) {
  // The number is read before the check, because TakeNumber moves the view past the digits.
  version = NumberIn<uint32_t>(value);
  return TakeNumber(value).has_value();
}

bool ReadOrigin(std::string_view value, SdpOrigin& origin) {
  // An origin of a single word is accepted but stores nothing.
  if (!Contains(value, " ")) return true;
  // The user name is taken apart from the others because it may be empty, which Fields would
  // refuse.
  const std::string username(TakeField(value, ' '));
  const auto fields = Fields<5>(value);
  if (!fields) return false;
  const auto& [id, version, network, family, address] = *fields;
  origin = {username, id, version, NetworkTypeOf(network), network, AddressTypeOf(family), family, address};
  return true;
}

bool ReadConnection(std::string_view value, SdpConnection& connection) {
  const auto fields = Fields<3>(value);
  if (!fields) return false;
  const auto& [network, family, place] = *fields;
  // The last field may be "address/ttl": TakeField cuts off the address and leaves in the view
  // what follows the slash. The connection is assigned only after all checks, so a bad line keeps
  // the earlier one.
  std::string_view ttl = place;
  const std::string address(TakeField(ttl, '/'));
  if (address.empty()) return false;
  connection = {NetworkTypeOf(network), AddressTypeOf(family), address, NumberIn<int32_t>(ttl)};
  return true;
}

bool ReadBandwidth(std::string_view value, std::vector<SdpBandwidth>& bandwidths) {
  const auto fields = Fields<2>(value, ':');
  if (!fields) return false;
  const auto& [modifier, amount] = *fields;
  // "AS:128" is stored as code 2, the word "AS" and the value 128.
  bandwidths.push_back({CodeOf<SdpBandwidthModifier>(modifier, {"CT", "AS"}), modifier, NumberIn<int32_t>(amount)});
  return true;
}

bool ReadTiming(std::string_view value, std::vector<SdpTiming>& timings) {
  const auto fields = Fields<2>(value);
  if (fields) timings.push_back({(*fields)[0], (*fields)[1]});
  return fields.has_value();
}

bool ReadRepeat(std::string_view value, SdpRepeat& repeat) {
  const auto fields = Fields<3>(value);
  // There is one repeat record, so a later r= line replaces an earlier one. The offsets stay
  // together as text: "604800 3600 0 90000" leaves "0 90000".
  if (fields) repeat = {NumberIn<int32_t>((*fields)[0]), NumberIn<int32_t>((*fields)[1]), (*fields)[2]};
  return fields.has_value();
}

bool ReadTimeZones(std::string_view value, std::vector<TimeZonesStruct>& zones) {
  zones.clear();
  // Three spaces mean four fields and so two pairs. With an odd number of fields the last offset
  // takes the rest: "a b c" makes one pair, "a" and "b c". A single field makes none.
  for (auto pairs = (std::ranges::count(value, ' ') + 1) / 2; pairs > 0; --pairs) {
    // Both initialisers move the same view on; braces guarantee that the time is taken before the
    // offset.
    zones.push_back({std::string(TakeField(value, ' ')), std::string(pairs > 1 ? TakeField(value, ' ') : value)});
  }
  return true;
}

bool ReadKey(std::string_view value, SdpKey& key) {
  // This must be asked before TakeField removes the colon. It separates a method without a value,
  // such as "prompt", which is accepted, from "clear:", which is not.
  const bool has_value = Contains(value, ":");
  const std::string_view method = TakeField(value, ':');
  if (method.empty() || (has_value && value.empty())) return false;
  key = {std::string(method), std::string(value)};
  return true;
}

bool ReadAttribute(std::string_view value, std::vector<AttributeStruct>& attributes) {
  const std::string_view name = TakeField(value, ':');
  // An attribute without a colon is a flag and is kept with an empty value; only a missing name is
  // an error.
  if (!name.empty()) attributes.push_back({std::string(name), std::string(value)});
  return !name.empty();
}

bool ReadMedia(std::string_view value, std::vector<MediaDescriptionStruct>& descriptions) {
  const auto fields = Fields<4>(value);
  if (!fields) return false;
  const auto& [media, port, transport, formats] = *fields;
  // The empty braces are the section part, which later lines fill through the last element of this
  // list. "video 5000 RTP/AVP 96 97" gives the port "5000" and the formats "96 97", both as text.
  descriptions.push_back({{},
                          CodeOf<SdpMediaCode>(media, {"audio", "video", "text", "application", "message"}),
                          media,
                          port,
                          CodeOf<SdpTransportCode>(transport, {"udp", "RTP/AVP", "RTP/SAVP"}),
                          transport,
                          formats});
  return true;
}

bool ReadSectionLine(char letter, std::string_view value, SdpSection& section) {
  switch (letter) {
    case 'i': return ReadText(value, section.information);
    case 'c': return ReadConnection(value, section.connection);
    case 'b': return ReadBandwidth(value, section.bandwidths);
    case 'k': return ReadKey(value, section.key);
    case 'a': return ReadAttribute(value, section.attributes);
    // Letters not known here count as well formed and are ignored. Within a media description that
    // includes letters of the session, such as s= or t=.
    default: return true;
  }
}

bool ReadSessionLine(char letter, std::string_view value, SdpSession& session) {
  switch (letter) {
    case 'v': return ReadVersion(value, session.version);
    case 'o': return ReadOrigin(value, session.origin);
    case 's': return ReadText(value, session.session_name);
    case 'u': return ReadText(value, session.uri);
    case 'e': return ReadText(value, session.email);
    case 'p': return ReadText(value, session.phone);
    case 't': return ReadTiming(value, session.timings);
    case 'r': return ReadRepeat(value, session.repeat);
    case 'z': return ReadTimeZones(value, session.time_zones);
    case 'm': return ReadMedia(value, session.media);
    // The session is itself a section, so the lines it shares with media go to the same reader.
    default: return ReadSectionLine(letter, value, session);
  }
}

std::string_view SkipLineBreaks(std::string_view text) {
  // When only line breaks are left the search gives npos, and substr would throw for that; the
  // smaller value gives an empty view.
  return text.substr(std::min(text.find_first_not_of(kLineBreaks), text.size()));
}

}  // namespace

bool SdpParse(std::string_view text, SdpSession& session) {
  session = {};
  text = SkipLineBreaks(UpTo(text, '\0'));
  if (text.empty()) return false;
  for (size_t lines = 0; !text.empty(); ++lines) {
    // Checked before the line is read, so exactly kMaxSdpLines lines are accepted and one more
    // fails.
    if (lines == kMaxSdpLines) return false;
    // The last line may lack a break; the search then gives npos and the line is all that remains.
    // The line has at least one character, as the breaks before it are already skipped, so line[0]
    // exists.
    const std::string_view line = text.substr(0, text.find_first_of(kLineBreaks));
    const bool well_formed = line.size() >= 2 && line[1] == '=';
    // After the first media line the others belong to the latest media description. Only an m=
    // line goes back to the session reader, where it opens the next one, and a malformed one
    // refuses everything.
    if (!session.media.empty() && line[0] != 'm') {
      if (well_formed && !ReadSectionLine(line[0], line.substr(2), session.media.back())) {
        DebugLog("Invalid SDP line, passed over: %s\n", line);
      }
    } else if (!well_formed) {
      DebugLog("Invalid SDP line: %s\n", text);
      return false;
    } else if (!ReadSessionLine(line[0], line.substr(2), session)) {
      if (!Contains(kPassedOverSessionLines, line.substr(0, 1))) {
        DebugLog("Invalid SDP line: %s\n", text);
        session = {};
        return false;
      }
      DebugLog("Invalid SDP line, passed over: %s\n", line);
    }
    text = SkipLineBreaks(text.substr(line.size()));
  }
  return true;
}

SdpAttribute SdpAttributeCode(std::string_view name) {
  constexpr std::string_view kNames[] = {"fmtp", "rtpmap", "control", "maxprate", "mid", "tias", "pgmpu"};
  const auto found =
      std::ranges::find_if(kNames, [&](std::string_view known) { return EqualsNoCase(name, known); });
  // Index 0 must not mean kOther, hence the one added: "fmtp" gives 1. Names must match in full,
  // so the list and the enum have to keep the same order.
  return found == std::end(kNames) ? SdpAttribute::kOther
                                   : static_cast<SdpAttribute>(found - std::begin(kNames) + 1);
}

std::optional<SdpDataUrl> ParseDataUrl(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kBase64 = "base64,";
  if (!StartsWithNoCase(url, kScheme)) return std::nullopt;
  SdpDataUrl parts{.rest = url.substr(kScheme.size())};
  // For "data:text/plain;base64,QUJD" this gives "text/plain" and leaves "base64,QUJD" in rest.
  // For "data:text/plain,hi" there is no semicolon, so media_type is "text/plain,hi"; the next two
  // steps split that into "text", "plain" and the data "hi".
  parts.data = parts.media_type = TakeField(parts.rest, ';');
  parts.subtype = TakeField(parts.data, ',');
  parts.type = TakeField(parts.subtype, '/');
  // The marker is seen only directly after the first semicolon. With another parameter before it,
  // is_base64 stays false and rest keeps everything.
  parts.is_base64 = StartsWithNoCase(parts.rest, kBase64);
  if (parts.is_base64) parts.rest.remove_prefix(kBase64.size());
  return parts;
}

}  // namespace zvmp::esg
