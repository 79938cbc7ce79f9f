// Receives the modules of DSM-CC data carousels (ARIB STD-B24, volume 3, chapter 6) from a transport stream.
#pragma once

#include <functional>
#include <map>

#include "platform/bytes.h"

namespace zvmp::bml {

class CarouselReceiver {
 public:
  /// Called once for each version of a module.
  using OnModule = std::function<void(uint32_t pid, uint32_t module_id, ByteSpan content)>;

  CarouselReceiver(std::span<const uint32_t> pids, OnModule on_module);

  /// The stream may be cut anywhere.
  void Push(ByteSpan stream);

 private:
  class Reader;

  struct Module {
    uint32_t download_id = 0;
    uint32_t version = 0;
    uint32_t size = 0;
    uint32_t block_size = 0;
    bool complete = false;
    std::map<uint32_t, Bytes> blocks;
  };
  struct Carousel {
    Bytes sections;  ///< From the start of a section on; empty between them.
    std::map<uint32_t, Module> modules;
  };

  void TakePacket(ByteSpan packet);
  void TakeSections(uint32_t pid, Carousel& carousel, ByteSpan payload);
  void TakeSection(uint32_t pid, Carousel& carousel, ByteSpan section);
  void TakeModuleList(Carousel& carousel, Reader& in);
  void TakeBlock(uint32_t pid, Carousel& carousel, uint32_t download_id, Reader& in);

  const OnModule on_module_;
  std::map<uint32_t, Carousel> carousels_;
  Bytes unread_;
};

}  // namespace zvmp::bml
