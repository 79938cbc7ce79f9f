// What it costs to carry one service from the tuner to an engine that only drains it.
#include <cmath>
#include <ctime>

#include "broadcast/multiplex.h"
#include "platform/sync.h"
#include "receiver/receiver.h"
#include "support/ratio.h"

namespace zvmp::test {
namespace {

using namespace broadcast;

// 20 Mbit/s, in rounds of 100 ms.
constexpr size_t kPacketsPerRound = 1330;
// The PCR counts at 27 MHz, so 2,700,000 ticks are 100 ms. In that time 1,330 packets of 188 bytes
// carry 2,000,320 bits.
constexpr uint64_t kPcrTicksPerRound = 2'700'000;
constexpr size_t kRounds = 96;
// Over 96 rounds this makes 768 guide sections, as many as 4 services have events at 192 each.
constexpr size_t kGuideSectionsPerRound = 8;
constexpr uint16_t kServices = 4;
constexpr uint16_t kEventsPerService = 192;
constexpr Milliseconds kMeasuredTime = 10s;

DvbMultiplex Describe() {
  DvbMultiplex multiplex = {0x1001};
  for (uint16_t id = 1; id <= kServices; ++id) {
    DvbService& service = multiplex.services.emplace_back(DvbService{id, "Service " + std::to_string(id), id});
    for (uint16_t event = 0; event < kEventsPerService; ++event) {
      service.events.push_back(TestEvent(event, 0, "Title", ExtendedEventDescriptor("eng", std::string(200, 'x'))));
      *service.events.back().start += std::chrono::hours(event);
    }
  }
  return multiplex;
}

// Sends the other tables whole in every round but deals the EIT sections out a few at a time,
// going on where the last round stopped and wrapping at the end. At least one EIT section must
// exist, as the modulo divides by their number.
Bytes Encode(const TestMultiplex& multiplex) {
  std::vector<Bytes> guide;
  for (const auto& [pid, sections] : multiplex.tables) {
    if (pid == kEitPid) guide.insert(guide.end(), sections.begin(), sections.end());
  }
  const Bytes payload(160, 0xA5);
  Multiplex out;
  for (size_t round = 0, next_section = 0; round < kRounds; ++round) {
    out.AddPacket(multiplex.streams.front(), false, {}, {.pcr = round * kPcrTicksPerRound});
    for (const auto& [pid, sections] : multiplex.tables) {
      if (pid != kEitPid) out.AddSections(pid, sections);
    }
    for (size_t i = 0; i < kGuideSectionsPerRound; ++i)
      out.AddSection(kEitPid, guide[next_section++ % guide.size()]);
    // The bound is the size since the start, not the round's own, so a round that overruns is made
    // up for by less filling in the next. Round 0 fills up to 1,330 packets, round 1 up to 2,660.
    while (out.Size() < (round + 1) * kPacketsPerRound * kPacketSize) {
      out.AddPacket(multiplex.streams[out.Size() / kPacketSize % multiplex.streams.size()], false, payload);
    }
  }
  return out.Take();
}

/// From the start of play, so the loading of the guide is counted, as is the file tuner's reading.
double PercentOfACore() {
  Bench bench(1);
  bench.Broadcast(474000, Encode(Describe().Build()));
  Receiver tv(bench);
  tv.Open(SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBT);
  tv.Scan(474000, 474000, 8000);
  const auto service = tv.Service(u"Service 1");
  tv.Select(service.Get());
  tv.Play();
  tv.engine->only_drains = true;

  // `std::clock` adds up the CPU time of all the process's threads, so the sleeping main thread
  // adds next to nothing. A use of 0.2 s in the 10 s gives 2 %.
  const std::clock_t before = std::clock();
  platform::Event().Wait(kMeasuredTime);
  const std::chrono::duration<double> used(static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC);
  // NaN fails the limit, so a run whose guide did not load completely cannot pass as a cheap one.
  return service && service->GetProgramCount() == kEventsPerService ? 100 * (used / kMeasuredTime) : NAN;
}

ZVMP_FIGURE("One service of 20 Mbit/s with its guide, % of a core", PercentOfACore, 2);

}  // namespace
}  // namespace zvmp::test
