#include "source/cmmb_modules.h"

#include "framework/module_folder.h"
#include "platform/format.h"
#include "zvmp/modules/tuner_driver.h"
#include "zvmp/source_type.h"

namespace zvmp::source {
namespace {

// Whatever number the module announces.
constexpr uint32_t kMostTuners = 64;

SourceDescription DescribeTuner(ICmmbTunerController& tuners, uint32_t id) {
  char16_t name[kMaxPath] = {};
  uint32_t size = kMaxPath;
  tuners.GetTunerProperty(id, CmmbTunerProperty::kDisplayName, name, &size);
  uint64_t capabilities = 0;
  size = sizeof capabilities;
  tuners.GetTunerProperty(id, CmmbTunerProperty::kCapabilities, &capabilities, &size);
  const bool stored = (capabilities & kCmmbTunerIsStored) != 0;
  return {.name = Format(u"%d", id),
          .friendly_name = Format(u"[CMMB] %s", FieldText(name)).substr(0, kMaxPath - 1),
          .standard = u"CMMB",
          .type = SOURCE_TYPE_CMMB | (stored ? SOURCE_DELIVERY_STORED : SOURCE_DELIVERY_LIVE),
          .capabilities = kCapCmmb};
}

}  // namespace

CmmbModules CmmbModules::Load() {
  CmmbModules modules;
  modules.ca_module = platform::Module::Load(ModuleFolder() + kCmmbCaModule);
  if (const auto create = modules.ca_module.Find<decltype(CoCreateCAController)>("CoCreateCAController")) {
    create(modules.ca.Put());
  }
  modules.tuner_module = platform::Module::Load(ModuleFolder() + kCmmbTunerModule);
  const auto create =
      modules.tuner_module.Find<decltype(CoCreateCmmbTunerController)>("CoCreateCmmbTunerController");
  if (void* made = nullptr; create != nullptr && Succeeded(create(IID_ICmmbTunerController, &made))) {
    modules.tuners = ComPtr<ICmmbTunerController>::Adopt(static_cast<ICmmbTunerController*>(made));
  }
  return modules;
}

std::vector<SourceDescription> CmmbModules::DescribeTuners() const {
  uint32_t count = 0;
  if (!tuners || Failed(tuners->GetTunerCount(&count)) || count == 0) return {};
  std::vector<uint32_t> ids(std::min(count, kMostTuners));
  if (Failed(tuners->GetTunerIds(static_cast<uint32_t>(ids.size()), ids.data()))) return {};
  std::vector<SourceDescription> described;
  described.reserve(ids.size());
  for (const uint32_t id : ids) described.push_back(DescribeTuner(*tuners, id));
  return described;
}

uint32_t CmmbTunerIdOf(std::u16string_view name) { return static_cast<uint32_t>(TakeDecimal(name).value_or(0)); }

}  // namespace zvmp::source
