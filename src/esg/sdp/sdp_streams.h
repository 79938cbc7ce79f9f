// From the text of a session description to the streams that a source control opens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace zvmp::esg {

/// The codec numbers that the source controls pass on.
enum class StreamCodec : uint32_t {
  kUnknown = 0,
  kAac = 16,
  kAacPlus = 17,
  kAmr = 18,
  kAmrWb = 19,
  kAmrWbPlus = 20,
  kAacLatm = 21,
  kG711 = 22,
  kAsfAudio = 23,
  kMpeg4Visual = 32,
  kH264 = 33,
  kH263 = 34,
  kH263Of1998 = 35,
  kH263Of2000 = 36,
  kAsfVideo = 37,
};

enum class StreamConfigKind : uint32_t { kAudio = 1, kVideo = 2 };

struct SdpStreamDescriptor {
  static constexpr size_t kMaxAddressLength = 39;

  /// Set unless the address is declared as IPv4.
  bool is_ipv6 = false;
  /// The stream's own address, else the session's; empty when neither has one.
  std::string address;
  uint32_t port = 0;
  StreamCodec codec{};
  uint32_t clock_rate = 0;
  uint32_t payload_type = 0;
  StreamConfigKind config_kind{};
  /// Audio has one: its configuration, else the text of its last unknown format parameter. Video has two: its
  /// parameter sets. Any may be empty.
  std::vector<Bytes> blobs;
  bool encrypted = false;
  /// The description's ASF header, in the first stream only.
  Bytes extra_header;

  bool operator==(const SdpStreamDescriptor&) const = default;
};

/// The audio streams, then the video streams, of `text` up to a zero byte. A malformed text gives those that were
/// read before the fault, or none.
std::vector<SdpStreamDescriptor> ParseSdpStreams(std::string_view text);

}  // namespace zvmp::esg
