// DVB-T: five stations in two multiplexes, on UHF channels 21 and 23.

#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"
#include "broadcast/descriptors.h"

namespace zvmp::broadcast {
namespace {

// It serves as network id and as original network id, so the NIT, SDT and EIT agree on where a
// service belongs.
constexpr uint16_t kNetworkId = 0xFF01;  // TS 101 162 leaves these to temporary private use.
constexpr char kProvider[] = "Zelvan";
constexpr char kLanguage[] = "eng";

struct Transmitter {
  uint16_t transport_stream_id;
  uint32_t kilohertz;
  size_t first_station;
  size_t station_count;

  // A view into the static list that Stations() keeps, so it stays valid after the call.
  // first_station and station_count must stay within that list, as subspan does not check them.
  std::span<const Station> Carried() const { return std::span(Stations()).subspan(first_station, station_count); }
};
// The ranges meet without overlap: stations 0 and 1, then 2 to 4. A station left out of them would
// be in no multiplex, and one in both would give its service id twice in the NIT.
constexpr Transmitter kTransmitters[] = {{1, 474000, 0, 2}, {2, 490000, 2, 3}};

uint16_t ServiceId(const Station& station) { return 100 + station.number; }
uint8_t ServiceType(const Station& station) { return station.radio ? kRadioService : kTelevisionService; }

// EN 300 468, 6.2.13.4: 8 MHz, 64-QAM, code rate 2/3, guard interval 1/32, 8k.
Bytes TerrestrialDeliveryDescriptor(uint32_t kilohertz) {
  // The descriptor counts in units of 10 Hz, hence the factor: 474000 kHz becomes 47400000.
  return Descriptor(0x5A, BitWriter().U32(kilohertz * 100).Append(Hex("1F 81 02 FFFFFFFF")).Take());
}

// Describes both multiplexes and goes out in each, so a receiver that finds one learns the
// frequency of the other.
Nit NetworkTable() {
  Nit nit = {.network_id = kNetworkId, .descriptors = NetworkNameDescriptor("Zelvan Demo")};
  for (const Transmitter& transmitter : kTransmitters) {
    BitWriter services;
    std::vector<LogicalChannel> channels;
    for (const Station& station : transmitter.Carried()) {
      services.U16(ServiceId(station)).U8(ServiceType(station));
      channels.push_back({ServiceId(station), station.number});
    }
    const Bytes service_list = Descriptor(0x41, services.Take());
    // Tag 0x83 is in the range left to private use, so this specifier has to come before the
    // logical channels in the same loop to say whose meaning applies.
    const Bytes eacem_specifier = Descriptor(0x5F, Hex("00000028"));
    nit.transport_streams.push_back({transmitter.transport_stream_id, kNetworkId,
                                     Join({TerrestrialDeliveryDescriptor(transmitter.kilohertz), service_list,
                                           eacem_specifier, LogicalChannelDescriptor(channels)})});
  }
  return nit;
}

void AddGuide(Loop& loop, const Station& station, uint16_t transport_stream_id, Time now) {
  Eit eit = {.service_id = ServiceId(station),
             .transport_stream_id = transport_stream_id,
             .original_network_id = kNetworkId};
  for (const Program& program : ProgramsOf(station, now)) {
    eit.events.push_back({program.id, program.start, program.duration,
                          Join({ShortEventDescriptor(kLanguage, program.title, program.summary),
                                ContentDescriptor({station.genre})})});
  }
  // The schedule is made before the next line marks the first event as running, so its events keep
  // the default status.
  loop.AddSections(kEitPid, ScheduleSections(eit));
  // ProgramsOf puts the program that is on at `now` first, and gives at least six, so front() has
  // an element.
  eit.events.front().running_status = kRunning;
  loop.AddSections(kEitPid, PresentFollowingSections(eit));
}

Bytes MultiplexOf(const Transmitter& transmitter, Time now) {
  Loop loop;
  // Program number 0 is no service: by MPEG-2 rules it points to the PID of the NIT.
  Pat pat = {.transport_stream_id = transmitter.transport_stream_id, .programs = {{0, kNitPid}}};
  Sdt sdt = {.transport_stream_id = transmitter.transport_stream_id, .original_network_id = kNetworkId};
  // Leaves 0x100 PIDs to a station, the PMT on the first and the streams after it. Station 3 has
  // its PMT on 0x300 and streams from 0x301.
  const auto pmt_pid = [](const Station& station) { return static_cast<uint16_t>(0x100 * station.number); };
  for (const Station& station : transmitter.Carried()) {
    pat.programs.push_back({ServiceId(station), pmt_pid(station)});
    sdt.services.push_back({ServiceId(station), ServiceDescriptor(ServiceType(station), kProvider, station.name)});
  }
  loop.AddSections(kPatPid, {Section(pat)}, Loop::kOften);
  loop.AddSections(kNitPid, {Section(NetworkTable())});
  loop.AddSections(kSdtPid, {Section(sdt)});
  loop.AddSections(kTimePid, {Section(Tdt{now}), Section(Tot{now, LocalTimeOffsetDescriptor("GBR", {})})});
  for (const Station& station : transmitter.Carried()) {
    // This comes first because the PMT can be written only when the streams and their PIDs are
    // known.
    const Pmt pmt = AddStation(loop, station, ClipOf(station), ServiceId(station), pmt_pid(station) + 1);
    loop.AddSections(pmt_pid(station), {Section(pmt)}, Loop::kOften);
    AddGuide(loop, station, transmitter.transport_stream_id, now);
  }
  return loop.Build();
}

}  // namespace

DemoFiles DvbDemo(Time now) {
  DemoFiles files;
  for (const Transmitter& transmitter : kTransmitters) {
    files[std::to_string(transmitter.kilohertz) + ".ts"] = MultiplexOf(transmitter, now);
  }
  return files;
}

}  // namespace zvmp::broadcast
