// What a session description says about its audio and video streams.
#pragma once

#include "esg/sdp/sdp_parser.h"
#include "platform/bytes.h"

namespace zvmp::esg {

/// The RTP payload formats that are known by name.
enum class SdpCodec : uint32_t {
  kUnknown = 0,

  kCelB = 100,
  kJpeg,
  kNv,
  kH261,
  kMpegVideo,
  kH263,
  kH263Of1998,
  kH263Of2000,
  kH264,
  kTheora,
  kMpeg4Visual,
  kAsfVideo,

  kG711 = 200,
  kFs1016,
  kG721,
  kGsm,
  kG723,
  kDvi4,
  kLpc,
  kG722,
  kL16,
  kQcelp,
  kComfortNoise,
  kMpegAudio,
  kG728,
  kG729,
  kIlbc,
  kG711Wideband,
  kG718,
  kG719,
  kG7221,
  kG726,
  kG7291,
  kAmr,
  kAmrWb,
  kAmrWbPlus,
  kMpeg4Generic,
  kMpeg4Latm,
  kVorbis,
  kSpeex,
  kL8,
  kDat12,
  kL20,
  kL24,
  kAacPlus,
  kAsfAudio,
};

struct SdpStream {
  /// The stream's place among all the session's media.
  uint32_t media_index = 0;
  /// Of the media's own connection line; empty without one.
  SdpAddressType address_type{};
  std::string address;
  uint32_t port = 0;
  uint32_t clock_rate = 0;
  uint32_t payload_type = 0;
  SdpCodec codec{};
  bool encrypted = false;
  /// The last format parameter that is not one of RFC 3640 or RFC 6184, with its value.
  std::string other_param;
};

struct SdpAudioStream : SdpStream {
  Bytes config_bytes;
};

struct SdpVideoStream : SdpStream {
  /// The sequence parameter sets of H.264, or the configuration of MPEG-4 Visual.
  Bytes parameter_set1;
  /// The picture parameter sets.
  Bytes parameter_set2;
};

struct SdpStreamInfo {
  static constexpr size_t kMaxStreamsOfAKind = 16;

  /// Of the session's connection line.
  SdpAddressType address_type{};
  std::string address;
  std::vector<SdpAudioStream> audio;
  std::vector<SdpVideoStream> video;
  std::optional<Bytes> asf_header;
};

/// Attributes and configurations that are malformed are passed over.
SdpStreamInfo SdpFillStreamInfo(const SdpSession& session);

}  // namespace zvmp::esg
