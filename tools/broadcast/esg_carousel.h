// A whole service guide on the air: the bootstrap channel and the ESG sessions (ETSI TS 102 471, clauses 8 and 9).
//
//   PcapFile(InterleavedRound(EsgChannels({{.name = "Demo", .address = {{232, 0, 0, 1}, 4000}, .services = ...}})))
#pragma once

#include "broadcast/esg_container.h"
#include "broadcast/flute.h"

namespace zvmp::broadcast {

inline constexpr UdpAddress kEsgBootstrapAddress = {{224, 0, 23, 14}, 9214};

struct EsgProvider {
  uint16_t id = 1;
  std::string name;
  /// Of the session's only stream, or of its announcement stream.
  UdpAddress address;
  std::vector<EsgService> services;
  EsgEncoding encoding = EsgEncoding::kPlainXml;
  /// Any of these make it a session of multiple streams, among which the services are dealt out. Each needs one.
  std::vector<UdpAddress> streams;
};

Bytes EsgAccessDescriptor(const std::vector<EsgProvider>& providers);
std::string EsgProviderDiscovery(const std::vector<EsgProvider>& providers);

/// Container 1 is the init container. The TOI is the identifier followed by eight bits of version.
FluteFile EsgContainerFile(uint16_t container_id, Bytes container, uint8_t version = 1);

/// The bootstrap channel, then each provider's channels. Every service has a packed container of its own; the first
/// has the highest identifier, since receivers list the newest first.
std::vector<FluteChannel> EsgChannels(const std::vector<EsgProvider>& providers);

}  // namespace zvmp::broadcast
