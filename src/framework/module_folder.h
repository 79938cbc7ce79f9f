// The folder in which the library finds its modules and its configuration files.
#pragma once

#include <string>
#include <string_view>

namespace zvmp {

/// The library's own folder with its separator, unless the host has named another. A file name is appended
/// directly.
std::u16string ModuleFolder();

/// Stores the folder, with a separator at its end if it has none. An empty one, or one of `kMaxPath` characters or
/// more with its separator, changes nothing and gives false.
bool SetModuleFolder(std::u16string_view folder);

/// Takes the folder from the library's file name and answers its length; 0, with nothing changed, when it has none.
size_t InitModuleFolder(std::u16string_view library_file_name);

}  // namespace zvmp
