// The two objects of the bootstrap channel (ETSI TS 102 471, clause 9.1).
#pragma once

#include <vector>

#include "esg/fragment/records.h"
#include "esg/ip_address.h"

namespace zvmp::esg {

struct EsgEntryRecord {
  uint8_t version = 0;
  bool multiple_stream_transport = false;
  uint16_t provider_id = 0;
  Endpoint destination;
  uint16_t tsi = 0;
};

/// The entries that lie wholly within the descriptor.
std::vector<EsgEntryRecord> ParseEsgAccessDescriptor(ByteSpan descriptor);

struct EsgServiceProviderRecord {
  std::string provider_uri;
  std::optional<EsgTextNode> provider_name;
  std::optional<EsgTitleMedia> provider_logo;
  uint32_t provider_id = 0;
  std::string provider_information_url;
  std::string private_auxiliary_data;
};

/// The providers before any fault in the text.
std::vector<EsgServiceProviderRecord> EsgParseProviderDiscoveryBuffer(std::string_view text);

}  // namespace zvmp::esg
