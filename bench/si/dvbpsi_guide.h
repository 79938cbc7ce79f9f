// The yardstick of the EPG benchmarks: a guide read with libdvbpsi and its texts converted by iconv.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace zvmp::bench {

/// Opens each character set once, for every guide that it serves.
class IconvTexts {
 public:
  IconvTexts() = default;
  IconvTexts(const IconvTexts&) = delete;
  IconvTexts& operator=(const IconvTexts&) = delete;
  ~IconvTexts();

  /// A DVB text (EN 300 468, annex A), its character set picked by its first bytes.
  std::u16string Convert(const uint8_t* bytes, size_t size);

 private:
  iconv_t Open(const std::string& charset);

  std::map<std::string, iconv_t> converters_;
};

struct DvbPsiEvent {
  uint16_t service_id = 0;
  uint16_t event_id = 0;
  uint64_t start = 0;  ///< MJD and BCD, as sent.
  uint32_t duration = 0;
  std::u16string title;
  std::u16string short_text;
  std::u16string extended_text;
  uint32_t content = 0;
  uint32_t rating = 0;
  std::vector<std::u16string> component_texts;
};

/// The tables that the EPG parser reads, each by the decoder of libdvbpsi that a guide would attach: PAT, the PMTs
/// it names, NIT, SDT and the EITs of the actual stream (present/following and schedule, every table_id and service
/// that the stream carries), TDT and TOT. Every text that the parser exports is converted.
class DvbPsiGuide {
 public:
  explicit DvbPsiGuide(IconvTexts& texts);
  DvbPsiGuide(const DvbPsiGuide&) = delete;
  DvbPsiGuide& operator=(const DvbPsiGuide&) = delete;
  ~DvbPsiGuide();

  /// Whole 188-byte packets.
  void Push(ByteSpan packets);

  const std::vector<DvbPsiEvent>& Events() const { return events_; }
  const std::vector<std::u16string>& ServiceNames() const { return service_names_; }

  // For libdvbpsi's callbacks.
  struct Decoder;
  void AddPmt(uint16_t pid, uint16_t program_number);
  /// The event loop of a section.
  void TakeEvents(uint16_t service_id, const uint8_t* at, const uint8_t* end);
  void TakeServiceName(const uint8_t* bytes, size_t size) { service_names_.push_back(texts_.Convert(bytes, size)); }
  void TakeNetworkName(const uint8_t* bytes, size_t size) { network_name_ = texts_.Convert(bytes, size); }

 private:
  void TakeDescriptors(DvbPsiEvent& event, void* descriptors);

  IconvTexts& texts_;
  std::map<uint16_t, std::unique_ptr<Decoder>> decoders_;  // By PID.
  std::vector<DvbPsiEvent> events_;
  std::vector<std::u16string> service_names_;
  std::u16string network_name_;
};

}  // namespace zvmp::bench
