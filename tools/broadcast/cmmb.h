// The record format that our CMMB modules read. See docs/cmmb.md.
#pragma once

#include "broadcast/values.h"

namespace zvmp::broadcast {

struct CmmbProgram {
  uint32_t id = 0;
  Time start;
  Duration duration{};
  std::string title;
};

struct CmmbService {
  enum Class : uint8_t { kTv = 1, kRadio = 2, kData = 7 };
  enum Access : uint8_t { kFree = 0, kNotEntitled = 1, kEntitled = 2 };

  uint16_t id = 0;
  std::string name;
  Class service_class = kTv;
  uint8_t frame_id = 1;
  std::vector<Bytes> frames;  ///< One for each second.
  std::vector<CmmbProgram> programs;
  Access access = kFree;
};

struct CmmbAlert {
  uint32_t id = 0;
  uint32_t type = 0;
  uint8_t level = 0;
  Time start;
  Duration duration{};
  std::string text;
};

struct CmmbMultiplex {
  uint16_t network_id = 0;
  uint16_t id = 0;
  std::string provider;
  Time time;
  std::vector<CmmbService> services;
  std::vector<CmmbAlert> alerts;

  Bytes Encode() const;
};

/// Has its id where a multiplex frame has it (GY/T 220.2), after the start code. Its number follows, and then
/// filler.
Bytes CmmbFrame(uint8_t frame_id, uint16_t number, size_t size = 16);

}  // namespace zvmp::broadcast
