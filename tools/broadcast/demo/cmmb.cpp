// CMMB at 474 MHz: every station with its guide. The frames hold filler, as our engine does not decode them.

#include "broadcast/cmmb.h"

#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"

namespace zvmp::broadcast {
namespace {

constexpr uint16_t kFramesPerLoop = 10;
constexpr size_t kFrameSize = 4096;

}  // namespace

DemoFiles CmmbDemo(Time now) {
  CmmbMultiplex multiplex = {.network_id = 1, .id = 1, .provider = "Zelvan", .time = now};
  for (const Station& station : Stations()) {
    CmmbService& service = multiplex.services.emplace_back(CmmbService{
        station.number, station.name, station.radio ? CmmbService::kRadio : CmmbService::kTv, station.number});
    for (uint16_t i = 0; i < kFramesPerLoop; ++i)
      service.frames.push_back(CmmbFrame(service.frame_id, i, kFrameSize));
    for (const Program& program : ProgramsOf(station, now))
      service.programs.push_back({program.id, program.start, program.duration, program.title});
  }
  return {{"474000.cmmb", multiplex.Encode()}};
}

}  // namespace zvmp::broadcast
