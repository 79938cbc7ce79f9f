/*
 * Holds a constant table with one row for each broadcast standard, and answers two queries on it:
 * the whole table, or the names of the rows that have a given flag. A row carries its own scan
 * function as a pointer, so a caller starts a scan through `start_scan` without branching on the
 * standard. The scan functions hand back the library's result unchecked, which leaves failures to
 * the caller. Both queries keep the order of the table.
 */
#include "standards.h"

#include "options.h"
#include "zvmp/source_type.h"

namespace zvtv {
namespace {

// In kHz. Without a sink of their own, a scan's events go to the player's.
template <uint32_t kFirst, uint32_t kLast, uint32_t kStep>
HRESULT ScanBand(IChannelScan& scan, const Options&) {
  // The ATSC and ATSC-M/H rows pass channel numbers here, 2 to 69 in steps of 1, instead of
  // frequencies.
  return scan.ScanRange(kFirst, kLast, kStep, 0, nullptr);
}

// A range scan takes the broadcast to be Japanese. Only a scan by table can name another country.
HRESULT ScanIsdbt(IChannelScan& scan, const Options& options) {
  // The options matter to this scan alone, so the rows that use it are the ones that set
  // `by_country`.
  if (options.Country() == kJapan) return scan.ScanRange(kIsdbtFirstKhz, kIsdbtLastKhz, kIsdbtStepKhz, 0, nullptr);
  return scan.ScanFromConfigTable(static_cast<int32_t>(options.Country()), kWholeCountry, 0, nullptr);
}

// Designated initializers must follow the order of the fields in `Standard`. A field left out
// keeps its default there: decoded, no particular tuner, `Programs::kSchedule`, no country and no
// time shift.
constexpr Standard kStandards[] = {
    {.name = "dvb-t",
     .description = "DVB-T, 474 to 858 MHz in steps of 8",
     .source_type = SOURCE_TYPE_DVBT,
     .capture_name = "474000.ts",
     .start_scan = ScanBand<474000, 858000, 8000>,
     .programs = Programs::kReportedComplete,
     .time_shift = true},
    {.name = "cttb",
     .description = "CTTB, 474 to 858 MHz in steps of 8",
     .source_type = SOURCE_TYPE_CTTB,
     .capture_name = "474000.ts",
     .start_scan = ScanBand<474000, 858000, 8000>,
     .programs = Programs::kPresentFollowing,
     .time_shift = true},
    {.name = "cmmb",
     .description = "CMMB, 474 to 794 MHz in steps of 8",
     .source_type = SOURCE_TYPE_CMMB,
     .capture_name = "474000.cmmb",
     .start_scan = ScanBand<474000, 794000, 8000>,
     .decoded = false,
     .time_shift = true},
    {.name = "atsc",
     .description = "ATSC, channels 2 to 69",
     .source_type = SOURCE_TYPE_ATSC,
     .capture_name = "473000.ts",
     .start_scan = ScanBand<2, 69, 1>,
     .time_shift = true},
    {.name = "t-dmb",
     .description = "T-DMB, the three blocks from 175.280 MHz",
     .source_type = SOURCE_TYPE_TDMB,
     .capture_name = "175280.ts",
     .start_scan = ScanBand<175280, 178736, 1728>,
     .programs = Programs::kNone},
    {.name = "isdb-t",
     .description = "ISDB-T, 473 to 767 MHz in steps of 6",
     .source_type = SOURCE_TYPE_ISDBT,
     .capture_name = "473143.ts",
     .start_scan = ScanIsdbt,
     .by_country = true},
    {.name = "1seg",
     .description = "the same with a one-segment tuner",
     .source_type = SOURCE_TYPE_ISDBT_1SEG,
     .capture_name = "473143.ts",
     .start_scan = ScanIsdbt,
     .programs = Programs::kPresentFollowing,
     .by_country = true,
     .time_shift = true},
    {.name = "dvb-h",
     .description = "DVB-H, 474 to 858 MHz in steps of 8",
     .source_type = SOURCE_TYPE_DVBH,
     .capture_name = "474000.pcap",
     .start_scan = ScanBand<474000, 858000, 8000>,
     .decoded = false},
    // With this tuner the guide comes from the air, and not from the guide engine's folder.
    {.name = "atsc-mh",
     .description = "ATSC-M/H, channels 2 to 69",
     .source_type = SOURCE_TYPE_ATSC_MH,
     .capture_name = "473000.pcap",
     .start_scan = ScanBand<2, 69, 1>,
     .decoded = false,
     .device = "ATSC-MH-hpg"},
};

}  // namespace

std::span<const Standard> Standards() { return kStandards; }

std::string StandardsWith(bool Standard::* property) {
  std::vector<std::string_view> names;
  for (const Standard& standard : kStandards) {
    if (standard.*property) names.push_back(standard.name);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The test for the first name comes before the test for the last, so a single name gets no "
    // and ". For `by_country` the result is "isdb-t and 1seg"; without a match it is empty.
    text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace zvtv
