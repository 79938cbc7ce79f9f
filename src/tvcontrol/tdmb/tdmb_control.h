// T-DMB, whose tuner delivers the transport stream of a video service.
#pragma once

#include "tvcontrol/control_extension.h"
#include "tvcontrol/ts/ts_broadcast_control.h"

namespace zvmp {

/// It reads the PAT and the PMTs only, and has no scan tables.
class CTDMBControl final : public ControlExtension<CTSBroadcastControl, IDVBTControlEx> {
 public:
  explicit CTDMBControl(const ControlSetup& setup) : ControlExtension(setup, SOURCE_TYPE_TDMB, TsProfile{}) {}

 private:
  ComPtr<CTVService> NewServiceObject() override { return MakeObject<CTSTVService>(); }
};

}  // namespace zvmp
