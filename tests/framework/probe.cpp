// A shared object with the framework in it, in a folder that is not the executable's.
#include "framework/module_folder.h"
#include "zvmp/types.h"

ZVMP_EXPORT void GetModuleFolder(std::u16string* out) { *out = zvmp::ModuleFolder(); }
