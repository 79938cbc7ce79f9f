#include "tvcontrol/alerts/area_names.h"

#include "framework/containers.h"
#include "framework/module_folder.h"
#include "framework/xml_file.h"
#include "platform/format.h"

namespace zvmp {
namespace {

constexpr std::string_view kBrazil = "BRA";
constexpr std::string_view kUnknownCountry = "N/A";
constexpr std::string_view kEasCountryCodes[] = {"ARG", "BOL", "BWA", kBrazil, "CRI", "CHL", "ECU",
                                                 "JPN", "PRY", "PHL", "PER",   "URY", "VEN", "CHN"};

/// The code comes from the air and goes into a path, so only the table's own text is used.
std::string_view KnownCountry(std::string_view code) {
  const auto* known = std::ranges::find_if(kEasCountryCodes, [code](auto row) { return EqualsNoCase(row, code); });
  return known != std::end(kEasCountryCodes) ? *known : kUnknownCountry;
}

/// ABNT NBR 15603-2: the upper five of a Brazilian code's twelve bits are the state.
uint32_t BrazilianStateOf(uint32_t area_code) { return area_code >> 7 & 0x1F; }

}  // namespace

AreaNames::AreaNames(std::string_view country) : country_(KnownCountry(country)) {
  const auto root = ParseXmlFile(Format(u"%s%s%s%s", ModuleFolder(), u"Area_", country_, u".xml"));
  if (!root) return;
  for (const XmlElement& area : root->children) {
    if (area.name != "Area") continue;
    const std::u16string code = area.WideAttribute("area_code").value_or(u"");
    std::u16string_view digits = code;
    areas_.push_back(
        {area.WideAttribute("area_name").value_or(u""), static_cast<uint32_t>(TakeDecimal(digits).value_or(0))});
  }
}

const std::u16string* AreaNames::Find(uint32_t area_code) const {
  const auto* area =
      FindRow(areas_, &AreaNameRecord::code, country_ == kBrazil ? BrazilianStateOf(area_code) : area_code);
  return area != nullptr ? &area->name : nullptr;
}

}  // namespace zvmp
