/*
 * Reads the preset file and collects the services of one country and region. It walks down from
 * country to region to service and makes a preset for every URL with a text, so a service with two
 * of them appears twice.
 */
#include "tvcontrol/isdbt/channel_presets.h"

#include "framework/module_folder.h"
#include "framework/xml_file.h"
#include "platform/format.h"

namespace zvmp {
namespace {

/// 0 for a value that is no number.
std::optional<uint32_t> NumberAttribute(const XmlElement& element, std::string_view name) {
  const auto value = element.WideAttribute(name);
  if (!value) return std::nullopt;
  std::u16string_view digits = *value;
  return static_cast<uint32_t>(TakeDecimal(digits).value_or(0));
}

/// A place without a code stands for all.
bool IsPlace(const XmlElement& element, std::string_view name, uint32_t code) {
  // Without the attribute, code is compared with itself and matches. A code that is no number
  // counts as 0.
  return element.name == name && NumberAttribute(element, "code").value_or(code) == code;
}

void ReadService(const XmlElement& service, uint32_t country, std::vector<ChannelPreset>& presets) {
  const auto name = service.WideAttribute("TSName");
  // The remote key goes with the name: without TSName the key is 0 and the URL's text serves as
  // the name.
  const uint32_t key = name ? NumberAttribute(service, "RemoteID").value_or(0) : 0;
  for (const XmlElement& url : service.children) {
    const auto text = url.WideAttribute("string");
    if (url.name == "URL" && text) presets.push_back({*text, name.value_or(*text), country, key});
  }
}

}  // namespace

std::optional<std::vector<ChannelPreset>> ReadChannelPresets(int32_t wanted_country, uint32_t wanted_region) {
  const auto root = ParseXmlFile(Format(u"%sCHPreset_%s.xml", ModuleFolder(), u"1SEG"));
  if (!root) return std::nullopt;
  std::vector<ChannelPreset> presets;
  for (const XmlElement& country : root->children) {
    if (!IsPlace(country, "Country", static_cast<uint32_t>(wanted_country))) continue;
    for (const XmlElement& region : country.children) {
      if (!IsPlace(region, "Region", wanted_region)) continue;
      for (const XmlElement& service : region.children) {
        // The code stored is the file's own, so a country that stands for all gives 0.
        if (service.name == "Service") ReadService(service, NumberAttribute(country, "code").value_or(0), presets);
      }
    }
  }
  return presets;
}

}  // namespace zvmp
