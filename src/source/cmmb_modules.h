// The two modules behind the CMMB contexts.
#pragma once

#include <vector>

#include "platform/module.h"
#include "source/source_description.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp::source {

/// Each copy keeps the modules loaded. Either controller may be missing.
struct CmmbModules {
  /// From the module folder.
  static CmmbModules Load();

  /// One for each tuner that the module has now.
  std::vector<SourceDescription> DescribeTuners() const;

  platform::Module ca_module;
  platform::Module tuner_module;
  ComPtr<ICmmbCAController> ca;
  ComPtr<ICmmbTunerController> tuners;
};

/// The id that a CMMB context's name stands for; 0 when that is no number.
uint32_t CmmbTunerIdOf(std::u16string_view name);

}  // namespace zvmp::source
