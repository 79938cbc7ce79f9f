// A control that can scan by country and region.
#pragma once

#include "tvcontrol/control_extension.h"
#include "tvcontrol/scan_tables/scan_tables.h"
#include "tvcontrol/ts/ts_broadcast_control.h"

namespace zvmp {

/// A transport-stream control with the interface `Interface`, whose scan configuration is a standard's
/// `ScanTables`.
template <typename Interface>
class TableScanControl : public ControlExtension<CTSBroadcastControl, Interface> {
 public:
  HRESULT GetCountryList(uint32_t source_type, int32_t* count, ScanPlace* countries) override {
    if (count == nullptr || countries == nullptr) return E_INVALIDARG;
    // A `source_type` of 0 stands for whatever this control was made for; any other value must
    // equal `context_type_`. Null pointers are refused before this test, so a null `count` with a
    // wrong source type gives E_INVALIDARG, not E_FAIL.
    if (source_type != 0 && source_type != this->context_type_) return E_FAIL;
    return Guarded([&] { return tables_.GetCountryList(count, countries); });
  }
  // `ScanFromConfigTable` of the transport-stream control calls `GetFrequencyRanges` with room for
  // 128 entries and skips the entries whose step is 0, so an entry left zeroed does no harm there.
  HRESULT GetFrequencyRanges(int32_t country, uint32_t region, int32_t* count,
                             ScanFrequencyRange* ranges) override {
    return Guarded([&] { return tables_.GetFrequencyRanges(country, region, count, ranges); });
  }
  HRESULT GetRegionList(int32_t country, int32_t* count, ScanPlace* regions) override {
    return Guarded([&] { return tables_.GetRegionList(country, count, regions); });
  }

 protected:
  TableScanControl(const ControlSetup& setup, uint32_t source_type, const TsProfile& profile, DtvType type,
                   std::u16string_view file_name)
      : ControlExtension<CTSBroadcastControl, Interface>(setup, source_type, profile), tables_(type, file_name) {}

 private:
  // Chosen once, by the constructor's `type` and `file_name`; the three list methods all answer
  // from it.
  ScanTables tables_;
};

}  // namespace zvmp
