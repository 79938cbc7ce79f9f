#include "standards.h"

#include "options.h"
#include "zvmp/source_type.h"

namespace zvtv {
namespace {

// In kHz. Without a sink of their own, a scan's events go to the player's.
template <uint32_t kFirst, uint32_t kLast, uint32_t kStep>
HRESULT ScanBand(IChannelScan& scan, const Options&) {
  return scan.ScanRange(kFirst, kLast, kStep, 0, nullptr);
}

// A range scan takes the broadcast to be Japanese. Only a scan by table can name another country.
HRESULT ScanIsdbt(IChannelScan& scan, const Options& options) {
  if (options.country == kJapan) return scan.ScanRange(kIsdbtFirstKhz, kIsdbtLastKhz, kIsdbtStepKhz, 0, nullptr);
  return scan.ScanFromConfigTable(static_cast<int32_t>(options.country), kWholeCountry, 0, nullptr);
}

constexpr Standard kStandards[] = {
    {"dvb-t", "DVB-T, 474 to 858 MHz in steps of 8", SOURCE_TYPE_DVBT, "474000.ts", ScanBand<474000, 858000, 8000>,
     true, "", true},
    {"cttb", "CTTB, 474 to 858 MHz in steps of 8", SOURCE_TYPE_CTTB, "474000.ts", ScanBand<474000, 858000, 8000>},
    {"cmmb", "CMMB, 474 to 794 MHz in steps of 8", SOURCE_TYPE_CMMB, "474000.cmmb", ScanBand<474000, 794000, 8000>,
     false},
    {"atsc", "ATSC, channels 2 to 69", SOURCE_TYPE_ATSC, "473000.ts", ScanBand<2, 69, 1>},
    {"t-dmb", "T-DMB, the three blocks from 175.280 MHz", SOURCE_TYPE_TDMB, "175280.ts",
     ScanBand<175280, 178736, 1728>},
    {"isdb-t", "ISDB-T, 473 to 767 MHz in steps of 6", SOURCE_TYPE_ISDBT, "473143.ts", ScanIsdbt},
    {"1seg", "the same with a one-segment tuner", SOURCE_TYPE_ISDBT_1SEG, "473143.ts", ScanIsdbt},
    {"dvb-h", "DVB-H, 474 to 858 MHz in steps of 8", SOURCE_TYPE_DVBH, "474000.pcap",
     ScanBand<474000, 858000, 8000>, false},
    // With this tuner the guide comes from the air, and not from the guide engine's folder.
    {"atsc-mh", "ATSC-M/H, channels 2 to 69", SOURCE_TYPE_ATSC_MH, "473000.pcap", ScanBand<2, 69, 1>, false,
     "ATSC-MH-hpg"},
};

}  // namespace

std::span<const Standard> Standards() { return kStandards; }

}  // namespace zvtv
