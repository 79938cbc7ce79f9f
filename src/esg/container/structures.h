// The structures of an ESG container (ETSI TS 102 471, clauses 6 to 8). A decoder never reads past its structure:
// what it read before the end stays.
#pragma once

#include <string_view>
#include <vector>

#include "esg/ip_address.h"

namespace zvmp::esg {

enum class EsgEncodingVersion : uint8_t { kNone = 0, kBim = 0xF1, kGzip = 0xF2, kPlainXml = 0xF3 };

/// What is needed of the BiM DecoderInit (ISO/IEC 23001-1).
struct EsgBimDecoderInit {
  uint32_t schema_count = 0;
  /// The size of the type code that begins each fragment.
  uint32_t type_code_bytes = 2;
};

struct EsgInitMessage {
  EsgEncodingVersion encoding_version{};
  EsgBimDecoderInit bim;
};

EsgInitMessage EsgParseInitMessage(ByteSpan structure);

struct EsgIpStreamRecord {
  uint8_t ip_stream_id = 0;
  Endpoint destination;
  uint16_t tsi = 0;
};
using EsgSessionPartition = std::vector<EsgIpStreamRecord>;

EsgSessionPartition EsgParseSessionPartition(ByteSpan structure);

enum class EsgFmiType : uint8_t { kXmlFragment = 0, kAuxiliaryData = 1, kPrivateAuxiliaryData = 2 };

struct EsgFmiEntry {
  EsgFmiType fragment_type{};
  uint8_t fragment_version = 0;
  uint32_t data_repository_offset = 0;
  uint32_t fragment_id = 0;
};

std::vector<EsgFmiEntry> EsgParseFragmentManagementInfo(ByteSpan structure);

/// The strings of a textual string repository, in place.
std::vector<std::string_view> EsgParseTextualStrings(ByteSpan structure);

}  // namespace zvmp::esg
