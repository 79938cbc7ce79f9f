// ATSC: the television stations as virtual channels 7.1 to 7.4 on RF channel 14, in MPEG-2 and AC-3.

#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"

namespace zvmp::broadcast {
namespace {

constexpr uint16_t kTransportStreamId = 1;
constexpr uint16_t kMajorNumber = 7;
constexpr uint16_t kFirstEitPid = 0x1D00;
constexpr size_t kShortNameLength = 7;
// A/65, 5: each EIT covers three hours, counted from midnight UTC, and the first four must be sent.
constexpr std::chrono::hours kEitSpan{3};
constexpr uint16_t kEitCount = 4;

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// A/65 gives a channel seven characters, in which "Zelvan One" and "Zelvan News" would be one name.
std::u16string ShortNameOf(std::string_view name) {
  constexpr std::string_view kBrand = "Zelvan ";
  const std::string short_name =
      name.starts_with(kBrand) ? "Z " + std::string(name.substr(kBrand.size())) : std::string(name);
  return Widen(short_name).substr(0, kShortNameLength);
}

AtscEit EventsOf(const Station& station, Time now, uint16_t table) {
  constexpr uint16_t kEventIdMask = 0x3FFF;
  AtscEit eit = {.source_id = station.number};
  for (const Program& program : ProgramsOf(station, now)) {
    if (program.start.time_since_epoch() / kEitSpan != now.time_since_epoch() / kEitSpan + table) continue;
    eit.events.push_back({static_cast<uint16_t>(program.id & kEventIdMask), GpsSeconds(program.start),
                          program.duration, AtscText(Widen(program.title))});
  }
  return eit;
}

}  // namespace

DemoFiles AtscDemo(Time now) {
  Loop loop;
  Pat pat = {.transport_stream_id = kTransportStreamId};
  Vct vct = {.transport_stream_id = kTransportStreamId};
  Mgt mgt = {{{Mgt::kTvct, kPsipPid}}};
  for (uint16_t table = 0; table < kEitCount; ++table)
    mgt.tables.push_back(
        {static_cast<uint16_t>(Mgt::kFirstEit + table), static_cast<uint16_t>(kFirstEitPid + table)});

  for (const Station& station : Stations()) {
    if (station.radio) continue;
    const uint16_t number = station.number;
    const auto pmt_pid = static_cast<uint16_t>(0x100 * number);
    Clip clip = ClipOf(station);
    clip.video = VideoCodec::kMpeg2;
    clip.audio = AudioCodec::kAc3;
    pat.programs.push_back({number, pmt_pid});
    vct.channels.push_back({ShortNameOf(station.name), kMajorNumber, number, number, number});
    loop.AddSections(pmt_pid, {Section(AddStation(loop, station, clip, number, pmt_pid + 1))}, Loop::kOften);
    for (uint16_t table = 0; table < kEitCount; ++table)
      loop.AddSections(kFirstEitPid + table, {Section(EventsOf(station, now, table))});
  }
  loop.AddSections(kPatPid, {Section(pat)}, Loop::kOften);
  loop.AddSections(kPsipPid, {Section(mgt), Section(vct), Section(Stt{GpsSeconds(now)})}, Loop::kOften);
  return {{"473000.ts", loop.Build()}};
}

}  // namespace zvmp::broadcast
