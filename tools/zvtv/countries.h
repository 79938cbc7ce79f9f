// ISDB-T outside Japan, for which the library has no scan table of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zvtv {

inline constexpr uint32_t kJapan = 81;
/// The one region of the table that zvtv writes.
inline constexpr uint32_t kWholeCountry = 1;

inline constexpr uint32_t kIsdbtFirstKhz = 473143;
inline constexpr uint32_t kIsdbtLastKhz = 767143;
inline constexpr uint32_t kIsdbtStepKhz = 6000;

/// Empty for Japan. For another country it fills `scratch` with a scan table and links to the modules.
std::u16string ModuleFolderFor(uint32_t country, const std::filesystem::path& scratch);

}  // namespace zvtv
