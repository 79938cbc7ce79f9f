// ATSC terrestrial television, with the tables of A/65.
#pragma once

#include "tvcontrol/control_extension.h"
#include "tvcontrol/ts/ts_broadcast_control.h"

namespace zvmp {

class CATSCControl final : public ControlExtension<CTSBroadcastControl, IATSCControlEx> {
 public:
  explicit CATSCControl(const ControlSetup& setup);

  HRESULT ScanFromConfigTable(int32_t, uint32_t, uintptr_t, IEventSink*) override { return E_NOTIMPL; }
  /// Every RF channel from `first` to `last`. Unless `counted` is 0, the first report names the first of them.
  HRESULT ScanRange(uint32_t first, uint32_t last, uint32_t counted, uintptr_t cookie, IEventSink* sink) override;

  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }

 private:
  ComPtr<CTVService> NewServiceObject() override;
  void OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) override;
  bool WaitServiceTables(Multiplex& multiplex, platform::Event& abort) override;
  HRESULT StartServiceFilters(CTSTVService& service, const Multiplex& multiplex) override;
};

}  // namespace zvmp
