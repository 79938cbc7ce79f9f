// Names of files, folders and components.
#pragma once

#include <string>
#include <string_view>

#include "zvmp/component_category.h"

namespace zvmp {

/// Makes a text, such as a service's name, fit to be a file name: separators, wildcards, dots and blanks become '_'
/// and control characters go.
std::u16string SanitizeFileName(std::u16string_view name);

/// Makes every folder of the path that a separator ends. True when the last of them is there afterwards; false also
/// when the path has none.
bool CreateDirectoryPath(std::u16string_view path);

/// Such as "Audio NO2".
std::u16string FormatComponentName(ComponentCategory category, uint32_t number);

}  // namespace zvmp
