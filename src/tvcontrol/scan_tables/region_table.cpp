/*
 * Builds a region table from parsed INI sections, taken in file order. One section may add a
 * country, a region, both or neither, and a region without an id is numbered by its position in
 * the table.
 */
#include "tvcontrol/scan_tables/region_table.h"

#include <optional>

#include "framework/containers.h"
#include "platform/text.h"

namespace zvmp {
namespace {

// Text that yields no number counts as 0, which for NumOfRange drops the region.
int32_t NumberOf(const IniKey& key) {
  std::u16string_view value = key.value;
  return TakeDecimal(value).value_or(0);
}

/// The values stand in fours, whatever their keys are called. Those that are missing are 0.
std::vector<FrequencyRange> ReadRanges(std::span<const IniKey> keys, size_t count) {
  size_t next = 0;
  const auto number = [&] { return next < keys.size() ? NumberOf(keys[next++]) : 0; };
  const auto frequency = [&] { return static_cast<uint32_t>(number()); };
  std::vector<FrequencyRange> ranges(std::min(count, RegionRecord::kMaxRanges));
  // Braces evaluate left to right, which ties the values to start, end, step and offset. With a
  // count of 2 and six values, the second range gets a step and offset of 0.
  for (FrequencyRange& range : ranges) range = {frequency(), frequency(), frequency(), number()};
  return ranges;
}

void AddSection(const IniSection& section, RegionTable& table) {
  const auto key = [&](std::u16string_view name) { return FindRow(section.keys, &IniKey::name, name); };

  const IniKey* country_code = key(u"CountryCode");
  const IniKey* country_name = key(u"CountryName");
  if (country_code == nullptr || key(u"DTVType") == nullptr || country_name == nullptr) return;
  const auto country = static_cast<uint32_t>(NumberOf(*country_code));
  // Done before the region's own checks, so a section without ranges still lists its country. A
  // repeated code keeps the name stored first.
  if (!FindRow(table.countries, &CountryRecord::code, country))
    table.countries.push_back({country, country_name->value});

  const IniKey* id = key(u"RegionID");
  const IniKey* name = key(u"RegionName");
  const IniKey* range_count = key(u"NumOfRange");
  if (name == nullptr || range_count == nullptr || NumberOf(*range_count) < 1) return;
  // Keys above NumOfRange are never taken as frequencies. If it is the last key, the span is empty
  // and the ranges are all zeros.
  const std::span<const IniKey> following(range_count + 1, section.keys.data() + section.keys.size());
  table.regions.push_back(
      {.id = id != nullptr ? static_cast<uint32_t>(NumberOf(*id)) : static_cast<uint32_t>(table.regions.size()),
       .country = country,
       .name = name->value,
       .ranges = ReadRanges(following, static_cast<size_t>(NumberOf(*range_count)))});
}

}  // namespace

RegionTable RegionTableFromIni(std::span<const IniSection> sections) {
  RegionTable table;
  for (const IniSection& section : sections) AddSection(section, table);
  return table;
}

}  // namespace zvmp
