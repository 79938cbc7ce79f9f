/*
 * Prepares, for a country other than Japan, a folder with a scan table and links to the library's
 * modules, and returns its path; for Japan it returns an empty string and writes nothing.
 */
#include "countries.h"

#include <fstream>

#include "support.h"

namespace zvtv {

namespace fs = std::filesystem;

std::u16string ModuleFolderFor(uint32_t country, const fs::path& scratch) {
  if (country == kJapan) return {};
  fs::create_directories(scratch);
  std::ofstream table(scratch / "ScanConfigISDBT.ini");
  // From Start to End are 294000 kHz, or 49 steps of 6000.
  table << "[UHF]\nCountryCode=" << country << "\nDTVType=2\nCountryName=+" << country
        << "\nRegionID=" << kWholeCountry << "\nRegionName=UHF\nNumOfRange=1\nStart=" << kIsdbtFirstKhz
        << "\nEnd=" << kIsdbtLastKhz << "\nStep=" << kIsdbtStepKhz << "\nOffset=0\n";
  // Flushing brings a failed write to light before the folder is used.
  if (!table.flush()) throw Failure("cannot write the scan table");

  // zvtv lies beside the library.
  for (const fs::path& entry : fs::directory_iterator(fs::read_symlink("/proc/self/exe").parent_path())) {
    if (entry.extension() == ".dll" || entry.filename() == "tuners")
      fs::create_symlink(entry, scratch / entry.filename());
  }
  // Joining an empty name ends the path with a separator.
  return (scratch / "").u16string();
}

}  // namespace zvtv
