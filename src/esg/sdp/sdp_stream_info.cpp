/*
 * Turns a parsed session into lists of audio and video streams with their address, port, codec and
 * decoder configuration. Each stream first gets its place from the media line, then its codec from
 * the rtpmap attributes, and last its configuration from the fmtp attributes, whose meaning
 * depends on that codec. The session itself adds a default address and, where a pgmpu attribute
 * carries one, an ASF header. The parsed attributes are views into the session's strings, while
 * decoded configuration is stored as bytes of its own.
 */
#include "esg/sdp/sdp_stream_info.h"

#include <charconv>

#include "esg/ascii.h"
#include "esg/coding.h"

namespace zvmp::esg {
namespace {

using enum SdpCodec;

// Names are compared whole and case-blind, and several may share a codec. The search does not stop
// at a match, so a name entered twice would take the codec of its last entry.
constexpr struct {
  std::string_view name;
  SdpCodec codec;
} kSdpEncodingTable[] = {
    {"PCMU", kG711},
    {"1016", kFs1016},
    {"G721", kG721},
    {"GSM", kGsm},
    {"G723", kG723},
    {"DVI4", kDvi4},
    {"LPC", kLpc},
    {"PCMA", kG711},
    {"G722", kG722},
    {"L16", kL16},
    {"QCELP", kQcelp},
    {"CN", kComfortNoise},
    {"MPA", kMpegAudio},
    {"G728", kG728},
    {"G729", kG729},
    {"iLBC", kIlbc},
    {"PCMA-WB", kG711Wideband},
    {"PCMU-WB", kG711Wideband},
    {"G718", kG718},
    {"G719", kG719},
    {"G7221", kG7221},
    {"G726-16", kG726},
    {"G729D", kG729},
    {"G729E", kG729},
    {"G7291", kG7291},
    {"GSM-EFR", kGsm},
    {"GSM-HR-08", kGsm},
    {"AMR", kAmr},
    {"AMR-WB", kAmrWb},
    {"AMR-WB+", kAmrWbPlus},
    {"vorbis", kVorbis},
    {"speex", kSpeex},
    {"mpa-robust", kMpegAudio},
    {"MP4A-LATM", kMpeg4Latm},
    {"mpeg4-generic", kMpeg4Generic},
    {"L8", kL8},
    {"DAT12", kDat12},
    {"L20", kL20},
    {"L24", kL24},
    {"CELB", kCelB},
    {"JPEG", kJpeg},
    {"NV", kNv},
    {"H261", kH261},
    {"MPV", kMpegVideo},
    {"MP2T", kMpegVideo},
    {"MP4V-ES", kMpeg4Visual},
    {"H263", kH263},
    {"H263-1998", kH263Of1998},
    {"H263-2000", kH263Of2000},
    {"H264", kH264},
    {"theora", kTheora},
    {"x-asf-pf", kAsfAudio},
};

/// ISMACryp, which does not say what it hides: AAC or H.264, by the kind of media.
constexpr std::string_view kEncryptedEncoding = "enc-mpeg4-generic";
// Compared only with the beginning of a media type, because in a data URL without a semicolon the
// type still has the data attached.
constexpr std::string_view kAsfHeaderType = "application/vnd.ms.wms-hdr.asfv1";

/// Format parameters that matter only to whoever takes the RTP packets apart. Like all, they are known by how they
/// begin, so "mode" also stands for AMR's "mode-set" and "profile" for "profile-level-id".
constexpr std::string_view kPacketParameters[] = {"mode",
                                                  "packetization-mode",
                                                  "profile",
                                                  "streamtype",
                                                  "sizelength",
                                                  "indexlength",
                                                  "indexdeltalength",
                                                  "CTSDeltaLength",
                                                  "DTSDeltaLength",
                                                  "RandomAccessIndication",
                                                  "streamStateIndication"};

// The name is a view into the attribute's value and must not outlive the session.
struct SdpRtpmap {
  uint32_t payload_type;
  std::string_view encoding_name;
  uint32_t clock_rate;
};

// Views into the attribute's value. A field stays empty when its parameter is absent, and the
// decoders then leave the stream's value alone.
struct SdpFmtp {
  std::string_view config;
  std::string_view sprop_parameter_sets;
  std::string_view other_param;
};

// <payload type> <encoding name>/<clock rate>[/<channels>]
std::optional<SdpRtpmap> ParseRtpmap(std::string_view value) {
  if (!Contains(value, " ")) return std::nullopt;
  const auto payload_type = TakeNumber(value);
  // TakeNumber stops at the space, so the name still has it in front. In "96 H264/90000" the steps
  // give 96, "H264" and 90000; a channel count after a second slash is not read.
  const std::string_view name = TrimFront(TakeField(value, '/'));
  const auto clock_rate = TakeNumber(value);
  if (!payload_type || name.empty() || !clock_rate) return std::nullopt;
  return SdpRtpmap{static_cast<uint32_t>(*payload_type), name, static_cast<uint32_t>(*clock_rate)};
}

// <payload type> <name>=<value>; ...
std::optional<SdpFmtp> ParseFmtp(std::string_view value) {
  if (!Contains(value, " ") || !TakeNumber(value)) return std::nullopt;
  SdpFmtp fmtp;
  // Drops the space between the payload type and the first parameter.
  TakeField(value, ' ');
  while (!value.empty()) {
    // Spaces and tabs end a parameter just as semicolons do, so "a=1; b=2" gives an empty
    // parameter between the two separators, which is skipped below. A comma does not end one,
    // which keeps the parameter sets together.
    const std::string_view parameter = value.substr(0, value.find_first_of("; \t"));
    // The added one is the separator; the last parameter has none, hence the limit.
    value.remove_prefix(std::min(parameter.size() + 1, value.size()));
    const auto is = [&](std::string_view name) { return StartsWithNoCase(parameter, name); };
    const auto take = [&](std::string_view name, std::string_view& field) {
      // Skips the name and its equals sign: for "config=1210" the value starts at 7. A bare
      // "config" gives an empty value.
      if (is(name)) field = parameter.substr(std::min(name.size() + 1, parameter.size()));
      return is(name);
    };
    if (take("config", fmtp.config) || take("sprop-parameter-sets", fmtp.sprop_parameter_sets)) continue;
    // What is neither configuration nor packet layout is kept whole, name included. There is one
    // place for it, so the last such parameter stays.
    if (!parameter.empty() && std::ranges::none_of(kPacketParameters, is)) fmtp.other_param = parameter;
  }
  return fmtp;
}

/// Takes whole groups of four from `text`, and the separator after them. A broken group spoils them all.
Bytes SdpBase64Decode(std::string_view& text) {
  const auto in_alphabet = [&](size_t at) { return at < text.size() && Base64Value(text[at]); };
  size_t size = 0;
  while (in_alphabet(size)) ++size;
  // Six characters need two equals signs, seven need one and eight none. Five would need three,
  // which no valid group has.
  const size_t padding = (4 - size % 4) % 4;
  // On failure the text is not moved on, so the caller still sees the broken group.
  if (padding > 2 || text.substr(size, padding) != std::string_view("==", padding)) return {};
  Bytes bytes = Base64Decode(text.substr(0, size));
  while (size < text.size() && !in_alphabet(size)) ++size;
  // The view now starts at the next group: from "QUI=,QUJD" three characters are decoded, the
  // padding and the comma are skipped, and "QUJD" is left for the next call.
  text.remove_prefix(size);
  return bytes;
}

/// Empty when a character is no hexadecimal digit.
Bytes SdpHexDecode(std::string_view text) {
  // An odd last digit has no partner and is ignored.
  Bytes bytes(text.size() / 2);
  const char* pair = text.data();
  for (uint8_t& byte : bytes) {
    // Both characters must be consumed: "1G" stops after the first, and the whole result is given
    // up.
    if (std::from_chars(pair, pair + 2, byte, 16).ptr != pair + 2) return {};
    pair += 2;
  }
  return bytes;
}

// ISO/IEC 14496-15, 5.2.4.1.
void ReadAvcConfiguration(ByteSpan record, SdpVideoStream& video) {
  BitReader in(record);
  // The fixed part of the record, up to the first count, holds nothing that is needed here.
  in.SkipBytes(5);
  for (Bytes* sets : {&video.parameter_set1, &video.parameter_set2}) {
    sets->clear();
    // The count is the low five bits of a byte, so 0xE1 means one set. Each set follows a 16-bit
    // length; sets of one kind are joined without their lengths, first the sequence sets, then the
    // picture sets.
    for (uint32_t count = in.Skip(3).Bits(5); count > 0; --count) Append(*sets, in.Span(in.U16()));
  }
}

void SdpDecodeCodecConfig(const SdpFmtp& fmtp, SdpAudioStream& audio) {
  if (!fmtp.config.empty()) audio.config_bytes = SdpHexDecode(fmtp.config);
  if (!fmtp.other_param.empty()) audio.other_param = fmtp.other_param;
}

// The parameters are taken by value because decoding the parameter sets moves the view in them on.
void SdpDecodeCodecConfig(SdpFmtp fmtp, SdpVideoStream& video) {
  if (video.codec == kMpeg4Visual && !fmtp.config.empty()) video.parameter_set1 = SdpHexDecode(fmtp.config);
  // An encoding that the table does not know is read like H.264. For other video codecs nothing
  // further is kept, other_param included.
  if (video.codec != kH264 && video.codec != kUnknown) return;
  if (!fmtp.sprop_parameter_sets.empty()) {
    video.parameter_set1 = SdpBase64Decode(fmtp.sprop_parameter_sets);
    // The first call has moved the view to the second group. If the first group fails, the second
    // set is left as it was; groups after the second are not read.
    if (!video.parameter_set1.empty()) video.parameter_set2 = SdpBase64Decode(fmtp.sprop_parameter_sets);
  } else if (!fmtp.config.empty()) {
    // The decoded bytes are a temporary that lives until this call returns, which is enough
    // because the sets are appended to the stream's own bytes.
    ReadAvcConfiguration(SdpHexDecode(fmtp.config), video);
  }
  if (!fmtp.other_param.empty()) video.other_param = fmtp.other_param;
}

void ApplyRtpmap(const SdpRtpmap& map, bool is_video, SdpStream& stream) {
  stream.payload_type = map.payload_type;
  stream.clock_rate = map.clock_rate;
  // Reset first, so that with several rtpmap lines an unknown name does not keep the codec of the
  // line before it.
  stream.codec = kUnknown;
  for (const auto& [name, codec] : kSdpEncodingTable) {
    // The ASF name is the same for both kinds of media, so the table lists it as audio and the
    // video case is put right here.
    if (EqualsNoCase(map.encoding_name, name)) stream.codec = is_video && codec == kAsfAudio ? kAsfVideo : codec;
  }
  if (EqualsNoCase(map.encoding_name, kEncryptedEncoding)) {
    stream.codec = is_video ? kH264 : kMpeg4Generic;
    stream.encrypted = true;
  }
}

/// Where the stream is, and its first payload type.
void SdpFillStreamBase(const MediaDescriptionStruct& media, uint32_t index, SdpStream& stream) {
  stream.media_index = index;
  // Only the media's own c= line is used. Without one the address is empty here, and the session's
  // address stands in the SdpStreamInfo.
  stream.address_type = media.connection.address_type_code;
  stream.address = media.connection.address;
  stream.port = NumberIn<uint32_t>(media.port);
  stream.payload_type = NumberIn<uint8_t>(media.formats);
}

/// Audio and video differ only in how they read their configuration.
template <typename Stream>
void SdpFillStream(const MediaDescriptionStruct& media, uint32_t index, std::vector<Stream>& streams) {
  // Further media of this kind are left out, while the caller's index goes on counting them.
  if (streams.size() == SdpStreamInfo::kMaxStreamsOfAKind) return;
  Stream& stream = streams.emplace_back();
  SdpFillStreamBase(media, index, stream);
  // The codec first, wherever its line stands: it decides how the parameters are read.
  for (const auto& [name, value] : media.attributes) {
    const auto map = SdpAttributeCode(name) == SdpAttribute::kRtpmap ? ParseRtpmap(value) : std::nullopt;
    if (map) ApplyRtpmap(*map, media.media_code == SdpMediaCode::kVideo, stream);
  }
  for (const auto& [name, value] : media.attributes) {
    const auto fmtp = SdpAttributeCode(name) == SdpAttribute::kFmtp ? ParseFmtp(value) : std::nullopt;
    // The stream's type selects the audio or the video decoder. Later fmtp lines overwrite only
    // what they carry.
    if (fmtp) SdpDecodeCodecConfig(*fmtp, stream);
  }
}

/// The last header that the session carries, decoded; nothing when it has none.
std::optional<Bytes> SdpFindAsfHeader(const SdpSession& session) {
  std::optional<Bytes> header;
  for (const auto& [name, value] : session.attributes) {
    // Not const, because decoding moves the view in rest on.
    auto url = SdpAttributeCode(name) == SdpAttribute::kPgmpu ? ParseDataUrl(value) : std::nullopt;
    // A header that does not decode still counts as found, with no bytes in it, and replaces an
    // earlier one.
    if (url && StartsWithNoCase(url->media_type, kAsfHeaderType)) header = SdpBase64Decode(url->rest);
  }
  return header;
}

}  // namespace

SdpStreamInfo SdpFillStreamInfo(const SdpSession& session) {
  SdpStreamInfo info{.address_type = session.connection.address_type_code, .address = session.connection.address};
  for (uint32_t index = 0; const MediaDescriptionStruct& media : session.media) {
    if (media.media_code == SdpMediaCode::kAudio) SdpFillStream(media, index, info.audio);
    if (media.media_code == SdpMediaCode::kVideo) SdpFillStream(media, index, info.video);
    // Counts media of every kind, so media_index is a place in the session's list: after audio and
    // text, a video stream gets 2.
    ++index;
  }
  info.asf_header = SdpFindAsfHeader(session);
  return info;
}

}  // namespace zvmp::esg
