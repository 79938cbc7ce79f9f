/*
 * Answers queries for the countries, regions and frequency ranges of one broadcast standard. A
 * query takes a shared read-only table, converts the matching rows to the interface's records and
 * copies out as many as fit. The lock covers only the choice of the table; the shared pointer
 * keeps that table alive while the query reads it.
 */
#include "tvcontrol/scan_tables/scan_tables.h"

#include "framework/module_folder.h"
#include "platform/text.h"

namespace zvmp {
namespace {

constexpr std::u16string_view kEveryCountry = u"All";

ScanPlace MakePlace(uint32_t id, std::u16string_view name) {
  ScanPlace place = {id};
  CopyText(name, place.name);
  return place;
}

ScanFrequencyRange MakeRange(const FrequencyRange& range) {
  // Negating as unsigned is defined even for the lowest int32_t. An offset of -125 becomes 125
  // with the first flag set, and 0 sets neither flag.
  const auto offset = static_cast<uint32_t>(range.offset);
  return {range.start,      range.end,       range.step, range.offset < 0 ? 0 - offset : offset,
          range.offset < 0, range.offset > 0};
}

/// Fills the caller's array, with zeros after the items.
template <typename Item>
HRESULT HandOut(const std::vector<Item>& items, int32_t* count, Item* array) {
  // The count comes in as room and goes back as the full total, so a caller can size its array:
  // room for 2 of 5 items copies 2, sets 5 and gives S_FALSE. Without items the array stays
  // untouched.
  const auto room = static_cast<size_t>(std::max(*count, 0));
  if (!items.empty()) {
    std::fill_n(array, room, Item{});
    std::copy_n(items.begin(), std::min(room, items.size()), array);
  }
  *count = static_cast<int32_t>(items.size());
  return room < items.size() ? S_FALSE : S_OK;
}

/// By name, except that nothing moves ahead of "All".
void SortCountries(std::span<ScanPlace> countries) {
  const auto belongs_after = [](const ScanPlace& left, const ScanPlace& right) {
    return !EqualsNoCase(left.name, kEveryCountry) && CompareNoCase(left.name, right.name) > 0;
  };
  // That is no ordering that a library sort could be given.
  for (size_t next = 1; next < countries.size(); ++next) {
    // Brazil, All, Albania becomes All, Albania, Brazil: All passes Brazil by name, then Albania
    // passes Brazil but stops at All.
    for (size_t i = next; i > 0 && belongs_after(countries[i - 1], countries[i]); --i)
      std::swap(countries[i - 1], countries[i]);
  }
}

}  // namespace

HRESULT ScanTables::GetCountryList(int32_t* count, ScanPlace* countries) {
  if (count == nullptr || countries == nullptr) return E_INVALIDARG;
  const auto table = Select();
  std::vector<ScanPlace> places;
  for (const auto& [code, name] : table->countries) places.push_back(MakePlace(code, name));
  // A short array gets the table's first countries, sorted among themselves.
  SortCountries(std::span(places).first(std::min(places.size(), static_cast<size_t>(std::max(*count, 0)))));
  return HandOut(places, count, countries);
}

HRESULT ScanTables::GetRegionList(int32_t country, int32_t* count, ScanPlace* regions) {
  if (count == nullptr || regions == nullptr) return E_INVALIDARG;
  // Differs from a country that has no regions, which gives a count of 0.
  if (country < 0) {
    *count = -1;
    return S_OK;
  }
  const auto table = Select();
  std::vector<ScanPlace> places;
  for (const RegionRecord& region : table->regions) {
    if (region.country == static_cast<uint32_t>(country)) places.push_back(MakePlace(region.id, region.name));
  }
  return HandOut(places, count, regions);
}

HRESULT ScanTables::GetFrequencyRanges(int32_t country, uint32_t region, int32_t* count,
                                       ScanFrequencyRange* ranges) {
  if (count == nullptr || ranges == nullptr) return E_INVALIDARG;
  const auto table = Select();
  for (const RegionRecord& record : table->regions) {
    // The sign is tested first because the cast would turn -1 into 4294967295, which a stored code
    // could equal.
    if (country < 0 || record.country != static_cast<uint32_t>(country) || record.id != region) continue;
    std::vector<ScanFrequencyRange> found(record.ranges.size());
    std::ranges::transform(record.ranges, found.begin(), MakeRange);
    return HandOut(found, count, ranges);
  }
  // For the other standard the caller's count stays as it was.
  if (type_ == DtvType::kIsdbt) *count = 0;
  return E_FAIL;
}

std::shared_ptr<const RegionTable> ScanTables::Select() {
  const std::u16string path = ModuleFolder() + file_name_;
  const std::lock_guard lock(mutex_);
  if (loaded_ && EqualsNoCase(path, loaded_path_)) return loaded_;
  const std::vector<IniSection> sections = ReadIniFile(path);
  // The built-in table is not kept, so a file that turns up later is used from the next query on.
  // A file whose sections lack the needed keys gives an empty table instead, and that one is kept.
  if (sections.empty()) return std::make_shared<RegionTable>(BuiltInRegionTable(type_));
  loaded_path_ = path;
  return loaded_ = std::make_shared<RegionTable>(RegionTableFromIni(sections));
}

}  // namespace zvmp
