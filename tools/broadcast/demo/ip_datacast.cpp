// DVB-H on UHF channel 21 and ATSC-M/H on channel 14: three stations as RTP, with their guide.

#include <algorithm>

#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"
#include "broadcast/esg_carousel.h"
#include "broadcast/mobile_guide.h"
#include "broadcast/rtp.h"

namespace zvmp::broadcast {
namespace {

// These must be television stations, since IpStations takes a video and an audio stream from each.
constexpr size_t kStationCount = 3;
constexpr char kPlatforms[] = "5 Zelvan Demo\n";
constexpr uint16_t kVideoPort = 5000;
constexpr uint16_t kAudioPort = 5002;
constexpr std::chrono::seconds kGuideInterval{1};

constexpr unsigned kDvbhKilohertz = 474000;
constexpr uint8_t kFirstDynamicPayloadType = 96;
constexpr UdpAddress kEsgAddress = {{232, 0, 0, 1}, 4000};

constexpr unsigned kAtscChannel = 14;
constexpr unsigned kAtscKilohertz = 473000;

struct IpStation {
  // Refers into the static list of Stations(), so it outlives the vector that holds it.
  const Station& station;
  RtpStream video;
  RtpStream audio;
  std::vector<EsgProgram> programs;
};

// Encodes each station once and cuts it into RTP for the two payload types, which is where the two
// standards differ. The guide entries come from the same `now`.
std::vector<IpStation> IpStations(Time now, uint8_t video_type, uint8_t audio_type) {
  std::vector<IpStation> stations;
  for (const Station& station : std::span(Stations()).first(kStationCount)) {
    Clip clip = ClipOf(station);
    // One tone gives one audio stream, to match the single audio field. Station 1 has tones of 440
    // and 880 for its two languages and keeps the first.
    clip.tones.resize(1);
    const std::vector<CodedStream> coded = Encode(clip);
    // The station number ends the host, so stations differ by address, and the two streams of one
    // station by port.
    const std::array<uint8_t, 4> host = {232, 0, 1, station.number};
    // The reference holds until the vector grows again, so it must not be kept beyond this pass.
    IpStation& added =
        stations.emplace_back(IpStation{station, Packetize(coded.at(0), {host, kVideoPort}, video_type),
                                        Packetize(coded.at(1), {host, kAudioPort}, audio_type)});
    for (const Program& program : ProgramsOf(station, now))
      added.programs.push_back({program.title, program.summary, program.start, program.start + program.duration});
  }
  return stations;
}

// Merges media and guide into one capture in order of time. `guide` is one round, with times
// counted from its own start.
DemoFiles FilesOf(unsigned kilohertz, const std::vector<IpStation>& stations, const std::vector<Datagram>& guide) {
  std::vector<Datagram> all;
  for (const IpStation& station : stations) {
    for (const RtpStream* stream : {&station.video, &station.audio})
      all.insert(all.end(), stream->datagrams.begin(), stream->datagrams.end());
  }
  // Sends the round again at each interval until the loop ends: a datagram at 0.2 s also goes out
  // at 1.2 s, 2.2 s and so on.
  for (std::chrono::seconds start{}; start < kLoopLength; start += kGuideInterval) {
    for (const auto& [destination, payload, time] : guide) all.push_back({destination, payload, start + time});
  }
  // Being stable, the sort keeps datagrams with equal times in the order they were added, so those
  // of one stream are not swapped.
  std::ranges::stable_sort(all, {}, &Datagram::time);
  const std::string stem = std::to_string(kilohertz);
  return {{stem + ".pcap", PcapFile(all)}, {stem + ".platforms", TextBytes(kPlatforms)}};
}

}  // namespace

DemoFiles DvbhDemo(Time now) {
  // Dynamic payload types mean nothing by themselves, so the session description made from these
  // streams below has to go with them.
  const auto stations = IpStations(now, kFirstDynamicPayloadType, kFirstDynamicPayloadType + 1);
  EsgProvider provider = {.name = "Zelvan", .address = kEsgAddress};
  for (const auto& [station, video, audio, programs] : stations)
    provider.services.push_back(
        {station.number, station.name, SessionDescription(station.name, video, audio), programs});
  return FilesOf(kDvbhKilohertz, stations, InterleavedRound(EsgChannels({provider})));
}

DemoFiles AtscMhDemo(Time now) {
  const auto stations = IpStations(now, kMobileVideoPayloadType, kMobileAudioPayloadType);
  // Takes what the guide must tell of a stream and leaves its datagrams behind.
  const auto listed = [](const RtpStream& stream) {
    return MobileStream{stream.address, stream.clock_rate, stream.configuration};
  };
  std::vector<MobileService> services;
  services.reserve(stations.size());
  for (const auto& [station, video, audio, programs] : stations)
    services.push_back({kAtscChannel, station.number, station.name, listed(video), listed(audio), programs});
  return FilesOf(kAtscKilohertz, stations,
                 MobileGuideDatagrams(MobileGuideText(kAtscChannel, kAtscKilohertz, services)));
}

}  // namespace zvmp::broadcast
