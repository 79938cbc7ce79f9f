#include "broadcast/rtp.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "broadcast/tables.h"

namespace zvmp::broadcast {
namespace {

constexpr unsigned kRtpVersion = 2;
constexpr size_t kLargestPayload = 1400;

constexpr uint8_t kStartCode[] = {0, 0, 1};
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kSequenceParameterSet = 7;
constexpr uint8_t kPictureParameterSet = 8;
constexpr uint8_t kFragmentationUnit = 28;

constexpr size_t kAdtsHeaderSize = 7;
constexpr uint32_t kAacSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000};

std::string Base64(ByteSpan bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
    const unsigned pair = bytes[bit / 8] << 8 | (bit / 8 + 1 < bytes.size() ? bytes[bit / 8 + 1] : 0);
    text += kDigits[pair >> (10 - bit % 8) & 0x3F];
  }
  return text.append((4 - text.size() % 4) % 4, '=');
}

std::vector<ByteSpan> NalUnitsOf(ByteSpan rest) {
  std::vector<ByteSpan> units;
  while (!rest.empty()) {
    const auto code = std::ranges::search(rest, kStartCode);
    ByteSpan unit(rest.begin(), code.begin());
    while (!unit.empty() && unit.back() == 0) unit = unit.first(unit.size() - 1);
    if (!unit.empty()) units.push_back(unit);
    rest = {code.end(), rest.end()};
  }
  return units;
}

// RFC 6184, 5.6 and 5.8: a NAL unit in a packet of its own, or in fragments.
std::vector<Bytes> VideoPayloads(ByteSpan access_unit) {
  std::vector<Bytes> payloads;
  for (const ByteSpan unit : NalUnitsOf(access_unit)) {
    if (unit.size() <= kLargestPayload) {
      payloads.emplace_back(unit.begin(), unit.end());
      continue;
    }
    for (size_t at = 1; at < unit.size(); at += kLargestPayload) {
      const size_t size = std::min(kLargestPayload, unit.size() - at);
      BitWriter out;
      out.Bits(3, unit[0] >> 5).Bits(5, kFragmentationUnit);
      out.Flag(at == 1).Flag(at + size == unit.size()).Flag(false).Bits(5, unit[0] & kNalTypeMask);
      payloads.push_back(out.Append(unit.subspan(at, size)).Take());
    }
  }
  return payloads;
}

// RFC 3640, 3.3.6: one access unit behind one header of 16 bits.
std::vector<Bytes> AudioPayloads(ByteSpan frame) {
  const ByteSpan unit = frame.subspan(kAdtsHeaderSize);
  return {BitWriter().U16(16).Bits(13, unit.size()).Bits(3, 0).Append(unit).Take()};
}

void DescribeVideo(ByteSpan key_frame, RtpStream& stream) {
  stream.clock_rate = Ticks::period::den;
  for (const ByteSpan unit : NalUnitsOf(key_frame)) {
    const uint8_t type = unit[0] & kNalTypeMask;
    if (type == kSequenceParameterSet) stream.configuration = Base64(unit);
    if (type == kPictureParameterSet) stream.configuration += ',' + Base64(unit);
  }
}

// From the ADTS header to the AudioSpecificConfig of ISO/IEC 14496-3, 1.6.2.1.
void DescribeAudio(ByteSpan frame, RtpStream& stream) {
  const unsigned object_type = (frame[2] >> 6) + 1;
  const unsigned rate_index = frame[2] >> 2 & 0xF;
  const unsigned channels = (frame[2] & 1) << 2 | frame[3] >> 6;
  stream.clock_rate = std::to_array(kAacSampleRates).at(rate_index);
  std::ostringstream text;
  text << std::hex << std::setfill('0') << std::setw(4) << (object_type << 11 | rate_index << 7 | channels << 3);
  stream.configuration = text.str();
}

}  // namespace

RtpStream Packetize(const CodedStream& coded, const UdpAddress& address, uint8_t payload_type) {
  const bool is_video = coded.stream_type == kAvcStream;
  RtpStream stream = {address, payload_type};
  (is_video ? DescribeVideo : DescribeAudio)(coded.units.at(0).data, stream);
  const uint32_t source = uint32_t{address.host.back()} << 16 | address.port;

  for (const CodedStream::Unit& unit : coded.units) {
    const auto timestamp = static_cast<uint32_t>(unit.pts.count() * stream.clock_rate / Ticks::period::den);
    const auto sent = std::chrono::floor<std::chrono::microseconds>(unit.dts - coded.units.front().dts);
    const std::vector<Bytes> payloads = (is_video ? VideoPayloads : AudioPayloads)(unit.data);
    for (const Bytes& payload : payloads) {
      BitWriter out;
      out.Bits(2, kRtpVersion).Bits(6, 0).Flag(&payload == &payloads.back()).Bits(7, payload_type);
      out.U16(static_cast<uint16_t>(stream.datagrams.size())).U32(timestamp).U32(source);
      stream.datagrams.push_back({address, out.Append(payload).Take(), sent});
    }
  }
  return stream;
}

std::string SessionDescription(const std::string& name, const RtpStream& video, const RtpStream& audio) {
  std::ostringstream out;
  const auto describe = [&out](const RtpStream& stream, const char* media, const char* encoding,
                               const char* format) {
    const unsigned type = stream.payload_type;
    out << "m=" << media << ' ' << stream.address.port << " RTP/AVP " << type << "\r\n";
    out << "a=rtpmap:" << type << ' ' << encoding << '/' << stream.clock_rate << "\r\n";
    out << "a=fmtp:" << type << ' ' << format << stream.configuration << "\r\n";
  };
  out << "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=" << name << "\r\n";
  out << "c=IN IP4 " << HostText(video.address) << "/1\r\nt=0 0\r\n";
  describe(video, "video", "H264", "packetization-mode=1; sprop-parameter-sets=");
  describe(
      audio, "audio", "mpeg4-generic",
      "streamtype=5; profile-level-id=41; mode=AAC-hbr; sizelength=13; indexlength=3; indexdeltalength=3; config=");
  return out.str();
}

}  // namespace zvmp::broadcast
