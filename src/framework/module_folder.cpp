#include "framework/module_folder.h"

#include "framework/lock.h"
#include "platform/across_forks.h"
#include "platform/module.h"
#include "platform/path.h"
#include "zvmp/types.h"

namespace zvmp {
namespace {

struct StoredFolder : Shared<std::u16string> {};

// The one thing that runs at load. A relative library name is resolved here, before the host can change its folder.
__attribute__((constructor)) void OnLoad() { InitModuleFolder(platform::LibraryFileName()); }

}  // namespace

std::u16string ModuleFolder() { return platform::ProcessWideAcrossForks<StoredFolder>().Get(); }

bool SetModuleFolder(std::u16string_view folder) {
  // A folder named without its separator is that folder, and not the start of its files' names.
  std::u16string complete = WithSeparator(folder);
  if (complete.empty() || complete.size() >= kMaxPath) return false;
  platform::ProcessWideAcrossForks<StoredFolder>().Set(std::move(complete));
  return true;
}

size_t InitModuleFolder(std::u16string_view library_file_name) {
  const std::u16string_view folder = FolderOf(library_file_name);
  return SetModuleFolder(folder) ? folder.size() : 0;
}

}  // namespace zvmp
