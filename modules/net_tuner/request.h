// What a URL is fetched as.
#pragma once

#include <string>

#include "transfer.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp::net_tuner {

/// The URLs to try for `url`, each with a scheme that the device's standard serves; none for another scheme, and
/// none for a URL with a control character, which could end the request's line.
Transfer::Request RequestFor(TunerStandard standard, const std::string& url, uint64_t offset);

}  // namespace zvmp::net_tuner
