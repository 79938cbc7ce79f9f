// A scan table's INI file, read into regions.
#include "broadcast/esg_container.h"
#include "fuzz/fuzz_target.h"
#include "tvcontrol/scan_tables/region_table.h"

using namespace zvmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegionTableFromIni(ParseIni(AsText({data, size})));
  return 0;
}

// The first seed is well formed, with a UTF-8 byte order mark, CRLF line ends and two ranges, one
// ending in a negative field. The second has spaces round a key, an unclosed section and a line
// with nothing but an equals sign.
std::vector<Bytes> FuzzSeeds() {
  return {broadcast::TextBytes("\xEF\xBB\xBF[Taiwan]\r\nCountryCode=886\r\nDTVType=1\r\nCountryName=Taiwan\r\n"
                               "RegionID=3\r\nRegionName=North\r\nNumOfRange=2\r\n"
                               "Range1=473000,803000,6000,0\r\nRange2=177500,226500,7000,-125\r\n"),
          broadcast::TextBytes("; comment\n[a]\n CountryCode = 1 \nDTVType=2\nCountryName=\xC3\x85land\n[b\n=\n")};
}
