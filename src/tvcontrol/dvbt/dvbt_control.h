// DVB-T, and CTTB, which carries the same tables.
#pragma once

#include "tvcontrol/ts/table_scan_control.h"

namespace zvmp {

class CDVBTControl final : public TableScanControl<IDVBTControlEx> {
 public:
  explicit CDVBTControl(const ControlSetup& setup);

  // The answer is fixed, whereas the constructor derives the base's source kind from
  // `setup.source_type`, so this value does not tell which type the setup named.
  uint32_t GetSourceType() override { return SOURCE_TYPE_DVBT; }

 private:
  ComPtr<CTVService> NewServiceObject() override;
  MultiplexPtr OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder) override;
  bool WaitServiceTables(Multiplex& multiplex, platform::Event& abort) override;
};

}  // namespace zvmp
