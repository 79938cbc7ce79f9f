/*
 * Cuts modules into blocks and wraps each block in a message and a section, led by one control
 * section that lists the modules. A single pass over the modules both extends that list and emits
 * the blocks. The control section is therefore made last, though it stands first.
 */
#include "broadcast/data_carousel.h"

#include "broadcast/tables.h"

namespace zvmp::broadcast {
namespace {

constexpr uint8_t kControlTable = 0x3B;
constexpr uint8_t kDataTable = 0x3C;
constexpr uint16_t kDownloadInfoIndication = 0x1002;
constexpr uint16_t kDownloadDataBlock = 0x1003;
constexpr uint32_t kDownloadId = 0x0FFFFFFF;
constexpr uint32_t kAssignedByNetwork = 0x80000000;
constexpr uint8_t kSectionVersions = 32;

// ISO/IEC 13818-6, chapter 2: a download message without an adaptation header.
Bytes Message(uint16_t message_id, uint32_t id, const Bytes& body) {
  return BitWriter().Append(Hex("11 03")).U16(message_id).U32(id).Reserved(8).U8(0).Sized(16, body).Take();
}

}  // namespace

std::vector<Bytes> CarouselSections(const DataCarousel& carousel) {
  BitWriter list;
  // No window, no acknowledgements, no time-outs and no compatibility descriptor.
  list.U32(kDownloadId).U16(carousel.block_size).U8(0).U8(0).U32(0).U32(0).U16(0).U16(carousel.modules.size());
  // Holds the first place for the control section, which line by line is not complete until the
  // loop ends.
  std::vector<Bytes> sections(1);
  for (size_t index = 0; index < carousel.modules.size(); ++index) {
    const auto id = static_cast<uint16_t>(index);
    ByteSpan rest = carousel.modules[index];
    list.U16(id).U32(rest.size()).U8(carousel.version).U8(0);
    // 10,000 bytes in blocks of 4066 give 9999 / 4066 = 2: blocks 0 and 1 are full and block 2 has
    // 1868 bytes. An empty module is listed but sends no block, so its value goes unused.
    const auto last = static_cast<uint8_t>((rest.size() - 1) / carousel.block_size);
    for (uint16_t number = 0; !rest.empty(); ++number) {
      const ByteSpan block = rest.first(std::min<size_t>(rest.size(), carousel.block_size));
      rest = rest.subspan(block.size());
      const Bytes body = BitWriter().U16(id).U8(carousel.version).Reserved(8).U16(number).Append(block).Take();
      // A section has only five bits for the version, so 33 becomes 1 there. The list and the
      // block messages carry all eight bits.
      const Numbering numbering = {static_cast<uint8_t>(carousel.version % kSectionVersions),
                                   static_cast<uint8_t>(number), last};
      sections.push_back(LongSection(kDataTable, id, Message(kDownloadDataBlock, kDownloadId, body), numbering));
    }
  }
  // The last 16 bits close the list. The version is in the low bits of the id, so a new version
  // also changes the id: 3 gives 0x80000003.
  const Bytes message = Message(kDownloadInfoIndication, kAssignedByNetwork | carousel.version, list.U16(0).Take());
  sections.front() = LongSection(kControlTable, carousel.version, message);
  return sections;
}

}  // namespace zvmp::broadcast
