// Coded streams as RTP (RFC 3550): H.264 by RFC 6184, and AAC in the mode AAC-hbr of RFC 3640.
#pragma once

#include "broadcast/datagram.h"
#include "broadcast/loop.h"

namespace zvmp::broadcast {

struct RtpStream {
  UdpAddress address;
  uint8_t payload_type = 0;
  uint32_t clock_rate = 0;
  /// As SDP has it: sprop-parameter-sets, or the AudioSpecificConfig.
  std::string configuration;
  /// Each unit is sent at its decoding time.
  std::vector<Datagram> datagrams;
};

/// `stream` is H.264 with start codes, or AAC in ADTS frames without a CRC.
RtpStream Packetize(const CodedStream& stream, const UdpAddress& address, uint8_t payload_type);

/// RFC 4566, for a video and an audio stream on one host.
std::string SessionDescription(const std::string& name, const RtpStream& video, const RtpStream& audio);

}  // namespace zvmp::broadcast
