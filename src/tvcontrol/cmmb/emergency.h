// From CMMB's emergency broadcasts to alerts.
#pragma once

#include "tvcontrol/cmmb/eas_ctrl.h"

namespace zvmp {

struct EmergencyType {
  uint32_t category = 0;
  uint32_t type = 0;
};

EmergencyType MapCmmbEmergencyType(uint32_t code);

/// Posts the entries of a `CmmbEmergencyTable` of `size` bytes that are new. One that fails does not hold up the
/// others; the answer is the first failure.
HRESULT OnEmergencyBroadcast(IEASCtrl& alerts, uint32_t source_type, const void* table, uint32_t size);

}  // namespace zvmp
