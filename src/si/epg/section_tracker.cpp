#include "si/epg/section_tracker.h"

#include "framework/containers.h"
#include "si/sidecoder/crc32.h"
#include "si/sidecoder/section_reader.h"

namespace zvmp::si {

bool PeekSection(ByteSpan bytes, SiSectionHeader& header, uint32_t& crc_32) {
  if (bytes.size() < kLongHeaderSize + kCrcSize || SiParseSectionHeader(bytes, header) == kSiParseFailed ||
      bytes.size() - kShortHeaderSize != header.section_length) {
    return false;
  }
  crc_32 = BitReader(bytes.last(kCrcSize)).U32();
  return true;
}

StoreResult OpenSection(ByteSpan bytes, uint32_t pid, IntactSection& section) {
  if (SiCrc32(bytes) != 0) return StoreResult::kBadCrc;
  if (!PeekSection(bytes, section.header, section.crc_32)) return StoreResult::kUnusable;
  section.bytes = bytes;
  section.pid = pid;
  return StoreResult::kTaken;
}

bool SectionTracker::MarkRepeat(const SiSectionHeader& header, uint32_t crc_32) {
  const SubTable* table = FindRow(tables_, &SubTable::table_id, header.table_id);
  const size_t number = header.section_number;
  if (table == nullptr || !table->received[number] || table->crcs[number] != crc_32) return false;
  ++repeated_sections_;
  return true;
}

Sighting SectionTracker::MarkSection(const IntactSection& section, OnChange on_change) {
  if (MarkRepeat(section.header, section.crc_32)) return Sighting::kRepeat;
  const SiSectionHeader& header = section.header;
  const size_t number = header.section_number;
  SubTable* table = FindRow(tables_, &SubTable::table_id, header.table_id);
  if (table != nullptr && table->announced) *table = SubTable{header.table_id, header.version_number};
  if (table == nullptr) table = &tables_.emplace_back(SubTable{header.table_id, header.version_number});

  const bool seen = table->received[number];
  const bool changed = seen || table->version != header.version_number;
  if (changed && on_change == kStartOver) {
    table->received.reset();
    table->excused.reset();
    repeated_sections_ = 0;
  }
  table->version = header.version_number;
  table->last_section_number = header.last_section_number;
  table->received.set(number);
  if (table->crcs.size() <= number) table->crcs.resize(number + 1);
  table->crcs[number] = section.crc_32;
  return changed ? Sighting::kChanged : Sighting::kNew;
}

void SectionTracker::ExcuseRestOfSegment(const SiSectionHeader& header, uint8_t segment_last_section_number) {
  constexpr size_t kSegmentSize = 8;
  SubTable* table = FindRow(tables_, &SubTable::table_id, header.table_id);
  if (table == nullptr || segment_last_section_number < header.section_number) return;
  const size_t segment_end = (header.section_number / kSegmentSize + 1) * kSegmentSize;
  for (size_t number = segment_last_section_number + 1u; number < segment_end; ++number) table->excused.set(number);
}

void SectionTracker::ExpectTables(uint8_t first_table_id, uint8_t last_table_id,
                                  const std::function<bool(uint8_t table_id)>& kept) {
  for (unsigned id = first_table_id; id <= last_table_id; ++id) {
    const auto table_id = static_cast<uint8_t>(id);
    if (kept(table_id) && FindRow(tables_, &SubTable::table_id, table_id) == nullptr)
      tables_.push_back({.table_id = table_id, .announced = true});
  }
}

bool SectionTracker::IsComplete() const {
  return IsStarted() && std::ranges::all_of(tables_, [](const SubTable& table) {
           const Sections missing = ~(table.received | table.excused);
           return (missing << (kMostSections - 1 - table.last_section_number)).none();
         });
}

uint32_t SectionTracker::Repetitions() const {
  return IsStarted() ? static_cast<uint32_t>(repeated_sections_ / (tables_.front().last_section_number + 1u)) : 0;
}

void SectionTracker::HoldRepetitionsBelow(uint32_t count) {
  if (count == 0 || Repetitions() < count) return;
  repeated_sections_ = uint64_t{count} * (tables_.front().last_section_number + 1u) - 1;
}

}  // namespace zvmp::si
