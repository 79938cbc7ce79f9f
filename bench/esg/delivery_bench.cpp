/*
 * Feeds the packets of an ESG carousel, built in memory, to an EsgAcquisition and times the way
 * from datagrams to a complete service tree, for 2,000 events and for ten times as many. Two
 * further figures count allocations instead of time: one for packets that arrive again, one for
 * XML parsed again. Both do the work once to warm up, note bench::allocations, repeat the work and
 * return the difference, so the counter must be read after the first pass.
 */
#include <cstdlib>

#include "esg/samples.h"
#include "esg/xml_document.h"
#include "support/allocations.h"
#include "support/files.h"
#include "support/ratio.h"

namespace zvmp::esg {
namespace {

constexpr int kEventsPerService = 100;

// `events` should be a multiple of 100: 2,000 make 20 services, but 250 would make two with 200
// events, and Receive would report the rest missing.
std::vector<Bytes> Carousel(unsigned events) {
  broadcast::EsgProvider provider{.name = "Provider", .address = {{232, 0, 0, 1}, 4000}};
  for (unsigned number = 0; number < events / kEventsPerService; ++number) {
    provider.services.push_back(test::SampleService(number, "A service", kEventsPerService));
  }
  std::vector<Bytes> packets;
  for (const broadcast::FluteChannel& channel : broadcast::EsgChannels({provider})) {
    for (const broadcast::Datagram& datagram : channel.Round()) packets.push_back(broadcast::Ipv4Packet(datagram));
  }
  return packets;
}

void Receive(benchmark::State& state, unsigned events) {
  const std::vector<Bytes> packets = Carousel(events);
  const test::TempFolder folder;
  for (auto _ : state) {
    // A new acquisition for each pass, so that every pass starts without any objects received.
    EsgAcquisition acquisition({});
    acquisition.SetStorageFolder(folder.Wide());
    for (const Bytes& packet : packets) acquisition.ProcessPacket(packet, {});
    size_t found = 0;
    const EsgServiceTree tree = acquisition.GetServiceTree();
    for (const EsgServiceNode& service : tree.providers.at(0).services) found += service.schedules.size();
    // Keeps a run that lost events from counting as a fast one.
    if (found != events) state.SkipWithError("events are missing");
  }
}

/// Repeats packets of objects that are written and of one that still lacks its last packet.
double AllocationsOfRepeats() {
  const std::vector<Bytes> packets = Carousel(2'000);
  // Only a view, so `packets` must outlive it.
  const auto all_but_last = std::span(packets).first(packets.size() - 1);
  const test::TempFolder folder;
  const EsgAddress sender{.text = "232.100.100.100"};
  EsgAcquisition acquisition({});
  acquisition.SetStorageFolder(folder.Wide());
  for (const Bytes& packet : all_but_last) acquisition.ProcessPacket(packet, sender);
  const size_t before = bench::allocations;
  // The later half of what was sent, which reaches into the unfinished object: of 101 packets, 100
  // are sent and the last 50 of those repeated.
  for (const Bytes& packet : all_but_last.last(packets.size() / 2)) acquisition.ProcessPacket(packet, sender);
  return static_cast<double>(bench::allocations - before);
}

/// The elements of a fragment, parsed again and again by one parser, once it has made room for them.
double AllocationsOfXmlDocuments() {
  XmlParser parser;
  const auto parse = [&parser](const char* fragment) {
    // Each parse gets a fresh budget, while the parser and the room it has made are kept.
    Budget budget = Budget::ForFragment();
    const XmlDocument document(fragment, budget, parser);
  };
  for (const char* fragment : test::kRichFragments) parse(fragment);
  const size_t before = bench::allocations;
  for (int round = 0; round < 100; ++round) {
    for (const char* fragment : test::kRichFragments) parse(fragment);
  }
  return static_cast<double>(bench::allocations - before);
}

// Ten times the events may take at most twenty times as long.
ZVMP_RATIO(
    "datagrams to tree, 20,000 events / 2,000", [](auto& state) { Receive(state, 20'000); },
    [](auto& state) { Receive(state, 2'000); }, 20.0);
ZVMP_FIGURE("allocations of repeated object datagrams", AllocationsOfRepeats, 0);
ZVMP_FIGURE("allocations of XML documents parsed again by one parser", AllocationsOfXmlDocuments, 0);

}  // namespace
}  // namespace zvmp::esg
