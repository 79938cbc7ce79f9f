// A module folder of a test's own.
#pragma once

#include "framework/module_folder.h"
#include "support/files.h"

namespace zvmp::test {

/// An empty folder that is the library's module folder while it lives.
class TempModuleFolder : public TempFolder {
 public:
  TempModuleFolder() { SetModuleFolder(Wide()); }
  ~TempModuleFolder() { SetModuleFolder(previous_); }

 private:
  const std::u16string previous_ = ModuleFolder();
};

}  // namespace zvmp::test
