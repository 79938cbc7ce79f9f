#include "bml_engine/data_carousel.h"

#include <algorithm>
#include <utility>

namespace zvmp::bml {
namespace {

constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr uint32_t kUnitStart = 0x4000;
constexpr uint32_t kPidMask = 0x1FFF;
constexpr uint32_t kHasAdaptationField = 0x20;
constexpr uint32_t kHasPayload = 0x10;

constexpr uint8_t kStuffing = 0xFF;
constexpr size_t kSectionLeadSize = 3;
constexpr size_t kSectionHeaderSize = 8;
constexpr uint32_t kSectionLengthMask = 0xFFF;

constexpr uint32_t kDownloadInfoIndication = 0x1002;
constexpr uint32_t kDownloadDataBlock = 0x1003;
// Of all the modules of a carousel together. Those that a list names beyond it are not received.
constexpr uint32_t kLargestCarousel = 16 << 20;

// ISO/IEC 13818-1, annex A.
bool HasGoodCrc(ByteSpan section) {
  constexpr uint32_t kPolynomial = 0x04C11DB7;
  uint32_t crc = UINT32_MAX;
  for (const uint32_t byte : section) {
    crc ^= byte << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31) * kPolynomial;
  }
  return crc == 0;
}

}  // namespace

/// Reads whole bytes, and remembers an overrun.
class CarouselReceiver::Reader {
 public:
  explicit Reader(ByteSpan bytes) : rest_(bytes) {}

  ByteSpan Take(size_t count) {
    ok_ = ok_ && count <= rest_.size();
    return ok_ ? std::exchange(rest_, rest_.subspan(count)).first(count) : ByteSpan();
  }
  ByteSpan TakeRest() { return Take(rest_.size()); }
  uint32_t Number(size_t bytes) {
    uint32_t number = 0;
    for (const uint8_t byte : Take(bytes)) number = number << 8 | byte;
    return number;
  }
  bool Ok() const { return ok_; }

 private:
  ByteSpan rest_;
  bool ok_ = true;
};

CarouselReceiver::CarouselReceiver(std::span<const uint32_t> pids, OnModule on_module)
    : on_module_(std::move(on_module)) {
  for (const uint32_t pid : pids) carousels_.try_emplace(pid);
}

void CarouselReceiver::Push(ByteSpan stream) {
  Append(unread_, stream);
  size_t at = 0;
  while (unread_.size() - at >= kPacketSize) {
    const bool in_step = unread_[at] == kSyncByte;
    if (in_step) TakePacket(ByteSpan(unread_).subspan(at, kPacketSize));
    at += in_step ? kPacketSize : 1;
  }
  unread_.erase(unread_.begin(), unread_.begin() + static_cast<ptrdiff_t>(at));
}

// A lost packet shows in the section's CRC, and the carousel comes round again.
void CarouselReceiver::TakePacket(ByteSpan packet) {
  Reader in(packet.subspan(1));
  const uint32_t flags_and_pid = in.Number(2);
  const uint32_t control = in.Number(1);
  const auto found = carousels_.find(flags_and_pid & kPidMask);
  if (found == carousels_.end() || (control & kHasPayload) == 0) return;
  auto& [pid, carousel] = *found;
  if ((control & kHasAdaptationField) != 0) in.Take(in.Number(1));

  const bool starts_one = (flags_and_pid & kUnitStart) != 0;
  const ByteSpan continuation = starts_one ? in.Take(in.Number(1)) : in.TakeRest();
  if (!carousel.sections.empty()) TakeSections(pid, carousel, continuation);
  if (!starts_one) return;
  carousel.sections.clear();
  TakeSections(pid, carousel, in.TakeRest());
}

void CarouselReceiver::TakeSections(uint32_t pid, Carousel& carousel, ByteSpan payload) {
  Bytes& held = carousel.sections;
  Append(held, payload);
  while (held.size() >= kSectionLeadSize && held[0] != kStuffing) {
    const size_t size = kSectionLeadSize + (Reader(held).Number(kSectionLeadSize) & kSectionLengthMask);
    if (held.size() < size) return;
    TakeSection(pid, carousel, ByteSpan(held).first(size));
    held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(size));
  }
  if (!held.empty() && held[0] == kStuffing) held.clear();
}

// ISO/IEC 13818-6, 9.2.2, and the message header of its chapter 2.
void CarouselReceiver::TakeSection(uint32_t pid, Carousel& carousel, ByteSpan section) {
  if (!HasGoodCrc(section)) return;
  Reader in(section);
  in.Take(kSectionHeaderSize);
  in.Take(2);  // protocolDiscriminator, dsmccType
  const uint32_t message_id = in.Number(2);
  const uint32_t transaction_or_download_id = in.Number(4);
  in.Take(1);
  const uint32_t adaptation_length = in.Number(1);
  Reader message(in.Take(in.Number(2)));
  message.Take(adaptation_length);
  if (message_id == kDownloadInfoIndication) TakeModuleList(carousel, message);
  if (message_id == kDownloadDataBlock) TakeBlock(pid, carousel, transaction_or_download_id, message);
}

void CarouselReceiver::TakeModuleList(Carousel& carousel, Reader& in) {
  const uint32_t download_id = in.Number(4);
  const uint32_t block_size = in.Number(2);
  in.Take(10);            // windowSize, ackPeriod, tCDownloadWindow, tCDownloadScenario
  in.Take(in.Number(2));  // compatibilityDescriptor

  std::map<uint32_t, Module> listed;
  uint32_t room = kLargestCarousel;
  for (uint32_t count = in.Number(2); count > 0 && in.Ok(); --count) {
    const uint32_t id = in.Number(2);
    const uint32_t size = in.Number(4);
    const uint32_t version = in.Number(1);
    in.Take(in.Number(1));  // moduleInfo
    if (size > room) continue;
    room -= size;
    listed[id] = {download_id, version, size, block_size};
  }
  if (!in.Ok() || block_size == 0) return;

  const auto identity = [](const Module& m) { return std::tuple(m.download_id, m.version, m.size, m.block_size); };
  for (auto& [id, module] : listed) {
    const auto known = carousel.modules.find(id);
    if (known != carousel.modules.end() && identity(known->second) == identity(module))
      module = std::move(known->second);
  }
  carousel.modules = std::move(listed);
}

void CarouselReceiver::TakeBlock(uint32_t pid, Carousel& carousel, uint32_t download_id, Reader& in) {
  const auto found = carousel.modules.find(in.Number(2));
  const uint32_t version = in.Number(1);
  in.Take(1);
  const uint32_t number = in.Number(2);
  const ByteSpan block = in.TakeRest();
  if (!in.Ok() || found == carousel.modules.end()) return;

  auto& [id, module] = *found;
  const uint32_t block_count = (module.size + module.block_size - 1) / module.block_size;
  if (module.complete || module.download_id != download_id || module.version != version || number >= block_count)
    return;
  if (block.size() != std::min(module.block_size, module.size - number * module.block_size)) return;
  module.blocks.try_emplace(number, block.begin(), block.end());
  if (module.blocks.size() < block_count) return;

  Bytes content;
  for (const auto& [block_number, bytes] : std::exchange(module.blocks, {})) Append(content, bytes);
  module.complete = true;
  on_module_(pid, id, content);
}

}  // namespace zvmp::bml
