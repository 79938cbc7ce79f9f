// The INI files that hold scan tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zvmp {

struct IniKey {
  std::u16string name;
  std::u16string value;
};

struct IniSection {
  std::u16string name;
  std::vector<IniKey> keys;  ///< In file order; a name may stand twice.
};

/// The sections of a UTF-8 text, in order.
std::vector<IniSection> ParseIni(std::string_view text);

/// None when the file cannot be read.
std::vector<IniSection> ReadIniFile(std::u16string_view path);

}  // namespace zvmp
