// From the tuner's service table to the guide's services.
#pragma once

#include "guide/cmmb_service.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp {

inline constexpr uint32_t kKhzPerMhz = 1000;
inline constexpr uint32_t kCmmbBandwidthMhz = 8;

/// Null without a tuner, or when it has none.
ComPtr<ICmmbServiceTable> ServiceTableOf(const ComPtr<ICmmbTuner>& tuner);

/// The access state of a service for a `kCmmbAccess` value.
uint32_t AccessStateOf(uint32_t access);

/// The table's television and radio services, with their components and without programs.
std::vector<ComPtr<CCMMBTVService>> ReadServices(const ComPtr<ICmmbTuner>& tuner);

}  // namespace zvmp
