// A tuner driver that plays captures. docs/tuner-drivers.md describes its devices and settings.

#include "file_tuner/ip_tuner.h"
#include "file_tuner/ts_tuner.h"

namespace zvmp {
namespace {

constexpr SourceCaps kTransportStreams =
    kCapDvbt | kCapIsdbt | kCapFullSegment | kCapTdmb | kCapAtsc | kCapCttb | kCapDab;

constexpr TunerDeviceRecord kDevices[] = {
    {"Captures", "captures", kTransportStreams | kCapLive},
    {"Captures, one segment", "captures/1seg", kCapIsdbt | kCapLive},
    {"File", "file", kCapDvbt | kCapCanWait | kCapStored},
    {"Captures", "captures/dvb-h", kCapDvbh | kCapLive, nullptr, 1},
    {"File", "file/dvb-h", kCapDvbh | kCapStored, nullptr, 1},
    {"Captures", "captures/atsc-mh", kCapAtscMh | kCapLive, nullptr, 1},
    // By this path the ATSC-M/H control knows a tuner whose scans it has to run itself.
    {"Captures, scanned", "ATSC-MH-hpg", kCapAtscMh | kCapLive, nullptr, 1},
};

}  // namespace

int32_t DetectTunerDevice(TunerDeviceRecord* records, int32_t capacity, uint32_t record_size) {
  return ReportDevices(kDevices, records, capacity, record_size);
}

ITuner* CreateTuner(void*, const TunerDeviceRecord*, TunerStandard standard) {
  if ((CapOf(standard) & (kCapDvbh | kCapAtscMh)) != 0) return new (std::nothrow) file_tuner::IpTuner;
  return new (std::nothrow) file_tuner::TsTuner;
}

void DeleteTuner(ITuner* tuner) { delete tuner; }

// The devices never change.
int32_t RegisterTunerChange(uint32_t, void*, TunerChangeFunction*, void*) { return 0; }

}  // namespace zvmp
