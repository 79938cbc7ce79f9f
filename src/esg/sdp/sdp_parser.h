// Session descriptions (RFC 4566) as records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvmp::esg {

enum class SdpNetworkType { kOther, kInternet };
enum class SdpAddressType { kOther, kIpv4, kIpv6 };
enum class SdpBandwidthModifier { kOther, kConferenceTotal, kApplicationSpecific };
enum class SdpMediaCode { kOther, kAudio, kVideo, kText, kApplication, kMessage };
enum class SdpTransportCode { kOther, kUdp, kRtpAvp, kRtpSavp };

struct SdpOrigin {
  std::string username;
  std::string session_id;
  std::string session_version;
  SdpNetworkType network_type_code{};
  std::string network_type;
  SdpAddressType address_type_code{};
  std::string address_type;
  std::string address;
};

struct SdpConnection {
  SdpNetworkType network_type_code{};
  SdpAddressType address_type_code{};
  std::string address;
  int32_t ttl = 0;
};

struct SdpBandwidth {
  SdpBandwidthModifier modifier_code{};
  std::string modifier;
  int32_t value = 0;
};

struct SdpTiming {
  std::string start;
  std::string stop;
};

struct SdpRepeat {
  int32_t interval = 0;
  int32_t duration = 0;
  std::string offsets;
};

struct TimeZonesStruct {
  std::string adjustment_time;
  std::string offset;
};

struct SdpKey {
  std::string method;
  std::string value;
};

struct AttributeStruct {
  std::string name;
  std::string value;
};

/// The lines that both the session and each of its media may have.
struct SdpSection {
  std::string information;
  SdpConnection connection;
  std::vector<SdpBandwidth> bandwidths;
  SdpKey key;
  std::vector<AttributeStruct> attributes;
};

struct MediaDescriptionStruct : SdpSection {
  SdpMediaCode media_code{};
  std::string media;
  std::string port;
  SdpTransportCode transport_code{};
  std::string transport;
  std::string formats;
};

struct SdpSession : SdpSection {
  uint32_t version = 0;
  SdpOrigin origin;
  std::string session_name;
  std::string uri;
  std::string email;
  std::string phone;
  std::vector<SdpTiming> timings;
  SdpRepeat repeat;
  std::vector<TimeZonesStruct> time_zones;
  std::vector<MediaDescriptionStruct> media;
};

/// Far more than any real description has. Each line costs a record, which is many times the bytes of a short line.
inline constexpr size_t kMaxSdpLines = 1 << 12;

/// Parses `text`, up to a zero byte, in place of what `session` held. On failure the session is empty if a v=, c=,
/// a= or m= line of the session was malformed, and holds the lines before it if a line was not of the form "x=" or
/// came after the first `kMaxSdpLines`. Any other malformed line, of the session or within a media description, is
/// logged and passed over.
bool SdpParse(std::string_view text, SdpSession& session);

/// The attributes whose values are read, by their codes.
enum class SdpAttribute { kOther, kFmtp, kRtpmap, kControl, kMaxprate, kMid, kTias, kPgmpu };

/// Names are compared case-blind.
SdpAttribute SdpAttributeCode(std::string_view name);

/// RFC 2397. The views are into the URL.
struct SdpDataUrl {
  std::string_view media_type;
  std::string_view type;
  std::string_view subtype;
  /// What follows a comma, in a URL without parameters.
  std::string_view data;
  bool is_base64 = false;
  /// What follows the semicolon, or ";base64,".
  std::string_view rest;
};

std::optional<SdpDataUrl> ParseDataUrl(std::string_view url);

}  // namespace zvmp::esg
