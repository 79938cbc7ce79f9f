/*
 * Supplies the stations, their programs and their test clips, and puts an encoded clip into a
 * transport stream loop. The list of stations is built once and shared; callers pick from it by
 * position, so its order matters. Programs are computed from the clock alone, so calls for the
 * same station and time agree without any stored state.
 */
#include "broadcast/demo/stations.h"

#include "broadcast/descriptors.h"

namespace zvmp::broadcast {

using namespace std::chrono_literals;

const std::vector<Station>& Stations() {
  static const std::vector<Station> stations = {
      {"Zelvan One", 1, false, {"eng", "fra"}, {"The Harbour", "Kitchen Table", "Quiz Night", "Far Islands"}, 0x30},
      {"Zelvan News", 2, false, {"eng"}, {"World Report", "Business Today", "The Weather Hour"}, 0x21},
      {"Zelvan Sport", 3, false, {"eng"}, {"Match of the Week", "Alpine Skiing", "Track and Field"}, 0x40},
      {"Zelvan Kids", 4, false, {"eng"}, {"Paper Boats", "The Counting Fox", "How Things Work"}, 0x50},
      {"Zelvan Radio", 5, true, {"eng"}, {"Concert Hall", "Talking Books", "Jazz Club"}, 0x60},
  };
  return stations;
}

std::vector<Program> ProgramsOf(const Station& station, Time now) {
  constexpr Duration kGuideLength = 6h;
  // Over six hours this gives twelve programs to stations with even numbers and six to the others.
  const Duration slot = station.number % 2 == 0 ? Duration(30min) : Duration(1h);
  std::vector<Program> programs;
  // Counts whole slots since the epoch. The division rounds down, so at 10:47 a half-hour station
  // starts with the 10:30 slot. Title and id follow from this index and stay the same as `now`
  // moves on.
  for (auto index = now.time_since_epoch() / slot; std::ssize(programs) < kGuideLength / slot; ++index) {
    const std::string title = station.titles[static_cast<size_t>(index) % station.titles.size()];
    // Ids run from 1 to 0x8000 and then start over, so neighbouring programs differ.
    programs.push_back({.id = static_cast<uint16_t>(index % 0x8000 + 1),
                        .start = Time(index * slot),
                        .duration = slot,
                        .title = title,
                        .summary = title + ", on " + station.name + "."});
  }
  return programs;
}

Clip ClipOf(const Station& station) {
  constexpr int kToneStep = 110;
  Clip clip = {.label = station.name,
               .id = station.number,
               .video = station.radio ? VideoCodec::kNone : VideoCodec::kH264,
               .tones = {}};
  // Station 1 gets 440 and 880, station 2 gets 550, so languages can be told apart by ear.
  for (int i = 1; i <= std::ssize(station.languages); ++i)
    clip.tones.push_back(kToneStep * (station.number + 3) * i);
  return clip;
}

Pmt AddStation(Loop& loop, const Station& station, const Clip& clip, uint16_t program_number, uint16_t first_pid) {
  Pmt pmt = {.program_number = program_number, .pcr_pid = first_pid};
  loop.AddClock(first_pid);
  size_t audio_streams = 0;
  for (const CodedStream& stream : Encode(clip)) {
    // The streams listed so far give the offset, so PIDs are consecutive from first_pid.
    const auto pid = static_cast<uint16_t>(first_pid + pmt.streams.size());
    const bool video = stream.stream_id == kVideoStreamId;
    loop.AddStream(pid, stream);
    // at() throws if the clip has more audio streams than the station has languages; fewer are
    // fine.
    pmt.streams.push_back(
        {stream.stream_type, pid, video ? Bytes() : LanguageDescriptor(station.languages.at(audio_streams++))});
  }
  return pmt;
}

}  // namespace zvmp::broadcast
