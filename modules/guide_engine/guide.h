// Our own ATSC-M/H guide: lines of text, which docs/ip-datacast.md describes.
#pragma once

#include <string>
#include <vector>

#include "zvmp/modules/service_guide.h"

namespace zvmp::guide_engine {

struct Multiplex {
  uint32_t channel = 0;
  uint32_t frequency_khz = 0;
};

struct Stream {
  ServiceGuideCodec codec = {};
  std::string address;
  uint16_t port = 0;
  uint32_t clock_rate = 0;
  /// As SDP has it: the parameter sets in base 64, or the AudioSpecificConfig in hexadecimal.
  std::string configuration;
};

struct Program {
  SYSTEMTIME start;
  SYSTEMTIME end;
  SYSTEMTIME duration;
  std::string title;
  std::string description;
};

struct Service {
  uint16_t first_id = 0;
  uint16_t second_id = 0;
  std::string name;
  uint32_t frequency_khz = 0;
  std::vector<Stream> streams;
  std::vector<Program> programs;
};

struct Guide {
  std::vector<Multiplex> multiplexes;
  std::vector<Service> services;

  /// Null when there is none.
  const Service* Find(uint32_t first_id, uint32_t second_id) const;
};

/// A line that cannot be read is left out, and with a service's line all that belongs to the service.
Guide ParseGuide(std::string_view text);

ServiceGuideRecord RecordOf(const Service& service, uint32_t platform_id);
ServiceGuideScheduleEntry EntryOf(const Program& program);
std::string SdpOf(const Service& service);

}  // namespace zvmp::guide_engine
