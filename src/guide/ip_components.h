// The components of IP services, one for each RTP stream.
#pragma once

#include <memory>

#include "esg/sdp/sdp_streams.h"
#include "guide/tv_service.h"
#include "zvmp/ip_service.h"
#include "zvmp/modules/service_guide.h"

namespace zvmp {

/// The two standards name a few codecs differently.
enum class SdpDialect { kDvbh, kAtscMh };

/// Both replace the service's components and select the default ones. A stream of an unknown codec gets a component
/// without a category or a format. They answer whether there is any other.
bool SetSdpStreamComponents(CTVService& service, std::span<const esg::SdpStreamDescriptor> streams,
                            SdpDialect dialect);
bool SetRecordStreamComponents(CTVService& service, const ServiceGuideRecord& record);

/// A component's data block, with sizes that fit their fields. Null when it is of another kind or cut short.
std::unique_ptr<IpStreamFormat> ReadStreamFormat(ByteSpan block);

constexpr size_t ConfigurationCountOf(IpStreamKind kind) { return kind == IpStreamKind::kVideo ? 2 : 1; }

}  // namespace zvmp
