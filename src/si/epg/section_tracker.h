// Which sections of a table have come, so that a repetition costs nothing and a new version is noticed.
#pragma once

#include <bitset>
#include <functional>
#include <vector>

#include "si/sidecoder/section.h"

namespace zvmp::si {

/// What became of a section. Only one that is taken is cached and moves the acquisition on.
enum class StoreResult {
  kTaken = 0,
  kNotTaken = 1,  ///< A repetition, a table that is not yet in force or is another stream's, or the time.
  kUnusable = -1,
  kBadCrc = -2,
  kNoSection = -3,
  kLimitReached = -4,
  kOtherPat = -5,
  kProgramSetChanging = -6,
};

/// A section with the long header and a good CRC.
struct IntactSection {
  ByteSpan bytes;
  SiSectionHeader header;
  uint32_t crc_32 = 0;
  uint32_t pid = 0;
};

/// Answers `kTaken` when it has filled `section`.
StoreResult OpenSection(ByteSpan bytes, uint32_t pid, IntactSection& section);
/// The long header and the CRC field of what may be a section, whose length is checked but not its CRC: enough to
/// tell a repeat before the CRC is worked out.
bool PeekSection(ByteSpan bytes, SiSectionHeader& header, uint32_t& crc_32);

enum class Sighting { kRepeat, kNew, kChanged };

/// Follows the sub-tables of one record, one for each table_id.
class SectionTracker {
 public:
  enum OnChange {
    kStartOver,  ///< The table is incomplete until the whole new version has come.
    kOverlay,    ///< The new version's sections replace the old one's as they come.
  };

  /// Other bytes under the same version number are a change too.
  Sighting MarkSection(const IntactSection& section, OnChange on_change = kStartOver);
  /// Counts the section when it repeats one that was marked, which its CRC field tells.
  bool MarkRepeat(const SiSectionHeader& header, uint32_t crc_32);
  /// A schedule is sent in segments of eight sections, each only as long as it needs to be (EN 300 468, 5.2.4).
  /// Call it after `MarkSection`.
  void ExcuseRestOfSegment(const SiSectionHeader& header, uint8_t segment_last_section_number);
  /// Holds it incomplete until a section of each of these sub-tables that `kept` accepts has come.
  void ExpectTables(uint8_t first_table_id, uint8_t last_table_id,
                    const std::function<bool(uint8_t table_id)>& kept);

  bool IsStarted() const { return !tables_.empty(); }
  bool IsComplete() const;

  /// How often the whole of the first sub-table has been repeated since its last change.
  uint32_t Repetitions() const;
  /// Forgets just enough for `Repetitions` to be one section short of `count`.
  void HoldRepetitionsBelow(uint32_t count);

 private:
  static constexpr size_t kMostSections = 256;
  using Sections = std::bitset<kMostSections>;

  struct SubTable {
    uint8_t table_id = 0;
    uint8_t version = 0;
    uint8_t last_section_number = 0;
    Sections received;
    Sections excused;
    std::vector<uint32_t> crcs;
    bool announced = false;  // Expected, and not yet received.
  };

  std::vector<SubTable> tables_;
  uint64_t repeated_sections_ = 0;
};

}  // namespace zvmp::si
