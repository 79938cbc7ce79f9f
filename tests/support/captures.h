// An off-air capture with what independent decoders read in it (tests/captures/README.md). Link zvmp_test_captures.
// What the capture does not carry is absent or empty.
#pragma once

#include <chrono>
#include <map>
#include <optional>

#include "support/files.h"

namespace zvmp::test {

struct CapturedStream {
  uint32_t pid = 0;
  uint32_t stream_type = 0;
  bool operator==(const CapturedStream&) const = default;
};

struct CapturedService {
  uint32_t service_id = 0;  ///< In ATSC, the program number.
  std::optional<std::u16string> name;
  std::optional<std::u16string> provider;
  std::optional<uint32_t> service_type;
  std::optional<uint32_t> pmt_pid;
  std::optional<uint32_t> pcr_pid;  ///< Absent when the PMT was not recorded.
  std::vector<CapturedStream> streams;
  uint32_t distinct_events = 0;
  uint32_t source_id = 0;  ///< This and the channel number are ATSC's.
  uint32_t major = 0;
  uint32_t minor = 0;
};

struct CapturedEvent {
  uint32_t service_id = 0;
  uint32_t source_id = 0;
  uint32_t event_id = 0;
  std::chrono::sys_seconds start;  ///< UTC, but local time in ISDB.
  std::chrono::seconds duration{};
  std::string language;
  std::u16string title;
  std::optional<std::u16string> extended_text;
};

struct CapturedText {
  Bytes coded;
  std::u16string text;
};

/// An elementary stream of a program stream.
struct CapturedPesStream {
  uint32_t start_code = 0;
  uint32_t pes_packets = 0;
  uint32_t payload_bytes = 0;
  uint32_t first_payload_bytes = 0;
  uint64_t first_pts = 0;
  uint64_t last_pts = 0;
};

/// ARIB additional symbols in the texts have the codes that the library gives them.
struct Capture {
  Bytes bytes;
  std::map<std::string, uint32_t> distinct_sections;  ///< By names such as "PAT" and "EIT p/f actual".
  std::optional<uint32_t> transport_stream_id;
  std::optional<uint32_t> original_network_id;
  std::optional<uint32_t> network_id;
  std::optional<std::u16string> network_name;
  std::vector<CapturedService> services;
  std::vector<CapturedEvent> sample_events;
  std::vector<CapturedText> arib_strings;
  std::vector<CapturedPesStream> pes_streams;
};

/// By file name, such as "dvbt-italy.ts". Both throw when the capture or its expected values cannot be read.
Capture ReadCapture(const std::string& name);
/// The expected values' JSON text as it stands, for what Capture does not hold.
std::string ReadExpectedText(const std::string& name);

}  // namespace zvmp::test
