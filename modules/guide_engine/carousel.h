// Puts the guide's text together from its datagrams. docs/ip-datacast.md has their layout.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace zvmp::guide_engine {

inline constexpr size_t kLargestGuide = 1 << 20;

class Carousel {
 public:
  /// The text, once this datagram has completed it. Other datagrams on the address are passed over.
  std::optional<std::string> Add(ByteSpan datagram);

 private:
  std::map<uint8_t, std::string> parts_;
  uint8_t version_ = 0;
  uint8_t part_count_ = 0;
};

}  // namespace zvmp::guide_engine
