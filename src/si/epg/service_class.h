// What a service is, judged by its streams: broadcasters' service types cannot be relied on.
#pragma once

#include "si/epg/service_list.h"

namespace zvmp::si {

EpgServiceClass ClassifyService(const EpgServiceInfo& service);

/// Sets the service's class, and answers whether it is TV or radio. Such a service is also marked as scrambled when
/// one of its streams is.
bool IsService(EpgServiceInfo& service);

/// Whether any service has a stream of sound or pictures that can be played.
bool HasAudioOrVideo(const EpgServiceList& list);

}  // namespace zvmp::si
