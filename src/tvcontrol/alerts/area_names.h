// The names of the areas that an alert concerns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zvmp {

class AreaNames {
 public:
  /// Reads the file of an ISO 3166 three-letter country from the module folder. Without one there are no names.
  explicit AreaNames(std::string_view country);

  /// Null for a code without a name.
  const std::u16string* Find(uint32_t area_code) const;

 private:
  struct AreaNameRecord {
    std::u16string name;
    uint32_t code = 0;
  };

  std::string_view country_;
  std::vector<AreaNameRecord> areas_;
};

}  // namespace zvmp
