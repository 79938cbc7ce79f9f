// Which frequencies are worth scanning where.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "tvcontrol/scan_tables/ini_file.h"

namespace zvmp {

enum class DtvType { kDvbt = 1, kIsdbt = 2 };

/// The UHF band of ISDB-T (ARIB STD-B31): each centre lies 1/7 MHz above the middle of its channel.
inline constexpr uint32_t kIsdbtFirstChannel = 13;
inline constexpr uint32_t kIsdbtLastChannel = 62;
inline constexpr uint32_t kIsdbtFirstFrequencyKhz = 473143;
inline constexpr uint32_t kIsdbtChannelWidthKhz = 6000;

constexpr uint32_t IsdbtFrequencyOf(uint32_t channel) {
  return kIsdbtFirstFrequencyKhz + (channel - kIsdbtFirstChannel) * kIsdbtChannelWidthKhz;
}
/// 0 outside the band.
constexpr uint32_t IsdbtChannelOf(uint32_t frequency_khz) {
  if (frequency_khz < kIsdbtFirstFrequencyKhz || frequency_khz > IsdbtFrequencyOf(kIsdbtLastChannel)) return 0;
  return kIsdbtFirstChannel + (frequency_khz - kIsdbtFirstFrequencyKhz) / kIsdbtChannelWidthKhz;
}

/// In kHz.
struct FrequencyRange {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t step = 0;
  int32_t offset = 0;

  friend bool operator==(const FrequencyRange&, const FrequencyRange&) = default;
};

struct RegionRecord {
  static constexpr size_t kMaxRanges = 16;

  uint32_t id = 0;
  uint32_t country = 0;
  std::u16string name;
  std::vector<FrequencyRange> ranges;
};

/// The code is the country's calling code.
struct CountryRecord {
  uint32_t code = 0;
  std::u16string name;
};

struct RegionTable {
  std::vector<CountryRecord> countries;
  std::vector<RegionRecord> regions;
};

RegionTable BuiltInRegionTable(DtvType type);

/// One region for each section that has all the keys it needs.
RegionTable RegionTableFromIni(std::span<const IniSection> sections);

}  // namespace zvmp
