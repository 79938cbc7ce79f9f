// The queries of IScanConfiguration over one standard's region table.
#pragma once

#include <memory>
#include <mutex>

#include "tvcontrol/scan_tables/region_table.h"
#include "zvmp/tv_control.h"

namespace zvmp {

/// Answers from the INI file in the module folder if that has a section, and else from the built-in table. A file
/// that was read is not read again.
class ScanTables {
 public:
  ScanTables(DtvType type, std::u16string_view file_name) : type_(type), file_name_(file_name) {}

  HRESULT GetCountryList(int32_t* count, ScanPlace* countries);
  HRESULT GetRegionList(int32_t country, int32_t* count, ScanPlace* regions);
  HRESULT GetFrequencyRanges(int32_t country, uint32_t region, int32_t* count, ScanFrequencyRange* ranges);

 private:
  std::shared_ptr<const RegionTable> Select();

  const DtvType type_;
  const std::u16string file_name_;
  std::mutex mutex_;
  std::u16string loaded_path_;
  std::shared_ptr<const RegionTable> loaded_;
};

}  // namespace zvmp
