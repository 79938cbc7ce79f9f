// The DSM-CC data carousel of ISDB data broadcasting (ARIB STD-B24, volume 3).
#pragma once

#include "broadcast/bit_writer.h"

namespace zvmp::broadcast {

constexpr uint8_t kDataCarouselStream = 0x0D;

struct DataCarousel {
  std::vector<Bytes> modules;  ///< Their ids count from 0.
  uint8_t version = 0;         ///< Of every module.
  uint16_t block_size = 4066;
};

/// One round: the list of modules, then their blocks.
std::vector<Bytes> CarouselSections(const DataCarousel& carousel);

}  // namespace zvmp::broadcast
