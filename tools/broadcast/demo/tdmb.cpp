// T-DMB: one station in each of two blocks of Korean channel 7, as plain streams without the MPEG-4 sync layer.

#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"

namespace zvmp::broadcast {

DemoFiles TdmbDemo(Time) {
  constexpr uint16_t kPmtPid = 0x100;
  constexpr uint32_t kBlocks[] = {175280, 177008};
  DemoFiles files;
  for (size_t i = 0; i < std::size(kBlocks); ++i) {
    const Station& station = Stations()[i];
    Loop loop;
    loop.AddSections(kPatPid, {Section(Pat{station.number, {{station.number, kPmtPid}}})}, Loop::kOften);
    const Pmt pmt = AddStation(loop, station, ClipOf(station), station.number, kPmtPid + 1);
    loop.AddSections(kPmtPid, {Section(pmt)}, Loop::kOften);
    files[std::to_string(kBlocks[i]) + ".ts"] = loop.Build();
  }
  return files;
}

}  // namespace zvmp::broadcast
