// The UDP datagrams of a packet capture.
#pragma once

#include <chrono>
#include <optional>

#include "platform/bytes.h"

namespace zvmp::file_tuner {

struct CapturedDatagram {
  std::chrono::microseconds time;  ///< Since the first; never less than that of the one before.
  uint32_t address;                ///< The destination, its first number in the top byte.
  uint16_t port;
  Bytes payload;
};

/// Reads the classic pcap format in either byte order, with Ethernet or raw IP frames. What is not UDP over IPv4,
/// or is a fragment or cut short, is passed over. Nothing when it is no such file.
std::optional<std::vector<CapturedDatagram>> ParsePcap(ByteSpan file);

}  // namespace zvmp::file_tuner
