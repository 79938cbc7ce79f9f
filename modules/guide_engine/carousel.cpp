/*
 * Collects the numbered parts of one version and joins them in order once all are there.
 */
#include "guide_engine/carousel.h"

namespace zvmp::guide_engine {
namespace {

constexpr std::string_view kSignature = "ZVSG";
constexpr size_t kHeaderSize = kSignature.size() + 3;
// 4096 bytes; the at most 255 parts then make 1,044,480, which stays within kLargestGuide.
constexpr size_t kLargestPart = kLargestGuide / (UINT8_MAX + 1);

}  // namespace

std::optional<std::string> Carousel::Add(ByteSpan datagram) {
  if (datagram.size() < kHeaderSize || !AsText(datagram).starts_with(kSignature)) return std::nullopt;
  const ByteSpan fields = datagram.subspan(kSignature.size());
  const uint8_t version = fields[0];
  const uint8_t number = fields[1];
  const uint8_t count = fields[2];
  const std::string_view part = AsText(datagram.subspan(kHeaderSize));
  if (number >= count || part.size() > kLargestPart) return std::nullopt;

  if (version != version_ || count != part_count_) parts_.clear();
  version_ = version;
  part_count_ = count;
  // A repeated part ends here, so a complete text is given out once and not again on each round.
  if (!parts_.emplace(number, part).second || parts_.size() < count) return std::nullopt;
  std::string text;
  for (const auto& [position, content] : parts_) text += content;
  return text;
}

}  // namespace zvmp::guide_engine
