// File delivery table instances (RFC 3926, 3.4.2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvmp::esg {

inline constexpr size_t kMaxFdtFiles = 8192;

struct FecTransmissionInfo {
  std::optional<uint8_t> encoding_id;
  std::optional<uint16_t> instance_id;
  uint32_t max_source_block_length = 0;
  uint16_t encoding_symbol_length = 0;
  uint16_t max_encoding_symbols = 0;
};

/// What an instance may say once for all its files.
struct FdtDefaults {
  uint64_t expires = 0;
  std::string content_type;
  std::string content_encoding;
  FecTransmissionInfo fec;
};

struct FdtFileRecord : FdtDefaults {
  uint64_t toi = 0;
  /// Empty when it is missing, or far too long for a file's name.
  std::string content_location;
  std::string content_md5;
  /// 0 while unknown.
  uint64_t transfer_length = 0;
  uint64_t content_length = 0;
  uint8_t version_id_length = 0;
};

struct FdtInstance {
  uint32_t instance_id = 0;
  /// No later instance will change these files.
  bool complete = false;
  /// These are all the files there are.
  bool full_fdt = false;
  /// In document order, without those that have no TOI.
  std::vector<FdtFileRecord> files;
};

/// Reads `text` up to a zero byte. Nothing when it is malformed or lists too many files.
std::optional<FdtInstance> ParseFdtInstance(std::string_view text, uint32_t instance_id);

}  // namespace zvmp::esg
