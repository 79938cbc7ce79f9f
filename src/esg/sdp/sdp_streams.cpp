/*
 * Flattens the text of a session description into a list of stream descriptors. The text is parsed
 * into a session, the session is condensed into audio and video streams, and each stream is copied
 * into a descriptor with its codec number translated and its address settled. Nothing in the
 * result refers to the parsed session, which ends with the call.
 */
#include "esg/sdp/sdp_streams.h"

#include "esg/sdp/sdp_stream_info.h"

namespace zvmp::esg {
namespace {

// A format without a number of its own here, such as kTheora or kL16, becomes kUnknown; its stream
// is still listed.
StreamCodec MapSdpCodecId(SdpCodec codec) {
  switch (codec) {
    case SdpCodec::kMpeg4Generic: return StreamCodec::kAac;
    case SdpCodec::kAacPlus: return StreamCodec::kAacPlus;
    case SdpCodec::kAmr: return StreamCodec::kAmr;
    case SdpCodec::kAmrWb: return StreamCodec::kAmrWb;
    case SdpCodec::kAmrWbPlus: return StreamCodec::kAmrWbPlus;
    case SdpCodec::kMpeg4Latm: return StreamCodec::kAacLatm;
    case SdpCodec::kG711: return StreamCodec::kG711;
    case SdpCodec::kAsfAudio: return StreamCodec::kAsfAudio;
    case SdpCodec::kMpeg4Visual: return StreamCodec::kMpeg4Visual;
    case SdpCodec::kH264: return StreamCodec::kH264;
    case SdpCodec::kH263: return StreamCodec::kH263;
    case SdpCodec::kH263Of1998: return StreamCodec::kH263Of1998;
    case SdpCodec::kH263Of2000: return StreamCodec::kH263Of2000;
    case SdpCodec::kAsfVideo: return StreamCodec::kAsfVideo;
    default: return StreamCodec::kUnknown;
  }
}

SdpStreamDescriptor Describe(const SdpStreamInfo& session, const SdpStream& stream, StreamConfigKind kind,
                             std::vector<Bytes> blobs) {
  // RFC 4566, 5.7: a media's connection overrides the session's.
  const bool own = !stream.address.empty();
  // One flag picks both the type and the address, so a stream's address is never judged by the
  // session's type. A longer address is cut to 39 characters, not refused.
  return {.is_ipv6 = (own ? stream.address_type : session.address_type) != SdpAddressType::kIpv4,
          .address = (own ? stream.address : session.address).substr(0, SdpStreamDescriptor::kMaxAddressLength),
          .port = stream.port,
          .codec = MapSdpCodecId(stream.codec),
          .clock_rate = stream.clock_rate,
          .payload_type = stream.payload_type,
          .config_kind = kind,
          .blobs = std::move(blobs),
          .encrypted = stream.encrypted};
}

}  // namespace

std::vector<SdpStreamDescriptor> ParseSdpStreams(std::string_view text) {
  SdpSession session;
  SdpParse(text, session);
  const SdpStreamInfo info = SdpFillStreamInfo(session);

  std::vector<SdpStreamDescriptor> streams;
  for (const SdpAudioStream& audio : info.audio) {
    const ByteSpan config = audio.config_bytes.empty() ? AsBytes(audio.other_param) : audio.config_bytes;
    streams.push_back(Describe(info, audio, StreamConfigKind::kAudio, {ToBytes(config)}));
  }
  for (const SdpVideoStream& video : info.video) {
    streams.push_back(
        Describe(info, video, StreamConfigKind::kVideo, {video.parameter_set1, video.parameter_set2}));
  }
  // Without audio the header goes to the first video stream; without any stream it is dropped, as
  // front() needs one.
  if (!streams.empty() && info.asf_header) streams.front().extra_header = *info.asf_header;
  return streams;
}

}  // namespace zvmp::esg
