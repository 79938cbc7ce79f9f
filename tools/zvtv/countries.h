// ISDB-T outside Japan, for which the library has no scan table of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zvtv {

inline constexpr uint32_t kJapan = 81;

struct Country {
  uint32_t calling_code;
  std::string_view name;
};

/// Those that broadcast ISDB-T, by their calling codes.
inline constexpr Country kIsdbtCountries[] = {
    {51, "Peru"},        {54, "Argentina"},    {55, "Brazil"},    {56, "Chile"},      {58, "Venezuela"},
    {63, "Philippines"}, {kJapan, "Japan"},    {94, "Sri Lanka"}, {244, "Angola"},    {267, "Botswana"},
    {502, "Guatemala"},  {503, "El Salvador"}, {504, "Honduras"}, {505, "Nicaragua"}, {506, "Costa Rica"},
    {591, "Bolivia"},    {593, "Ecuador"},     {595, "Paraguay"}, {598, "Uruguay"},   {960, "Maldives"},
};

/// The one region of the table that zvtv writes.
inline constexpr uint32_t kWholeCountry = 1;

inline constexpr uint32_t kIsdbtFirstKhz = 473143;
inline constexpr uint32_t kIsdbtLastKhz = 767143;
inline constexpr uint32_t kIsdbtStepKhz = 6000;

/// Empty for Japan. For another country it fills `scratch` with a scan table and links to the modules.
std::u16string ModuleFolderFor(uint32_t country, const std::filesystem::path& scratch);

}  // namespace zvtv
