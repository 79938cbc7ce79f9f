// What is on the air in every demo, whatever tables announce it.
#pragma once

#include "broadcast/clip.h"
#include "broadcast/tables.h"

namespace zvmp::broadcast {

struct Station {
  const char* name;
  uint8_t number;  ///< From 1. It is the channel number, and the id of the station's clip.
  bool radio;
  std::vector<const char*> languages;  ///< One audio stream for each.
  std::vector<const char*> titles;     ///< Its programs, which go round.
  uint8_t genre;                       ///< DVB's content nibbles.
};

/// Four television stations, then one of radio.
const std::vector<Station>& Stations();

struct Program {
  uint16_t id = 0;
  Time start;
  Duration duration{};
  std::string title;
  std::string summary;
};

/// Six hours of programs; the first is on at `now`.
std::vector<Program> ProgramsOf(const Station& station, Time now);

/// In H.264 and AAC, which a standard may change.
Clip ClipOf(const Station& station);

/// Encodes the clip and puts it into the loop, on PIDs from `first_pid` on. The first has the clock too. The answer
/// is the PMT that lists them with their languages, for the caller to finish and send.
Pmt AddStation(Loop& loop, const Station& station, const Clip& clip, uint16_t program_number, uint16_t first_pid);

}  // namespace zvmp::broadcast
