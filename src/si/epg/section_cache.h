// The sections that the parser took, on disk: one folder for each multiplex. See docs/file-formats.md.
#pragma once

#include <map>
#include <set>
#include <string>

#include "si/epg/reporter.h"
#include "si/epg/section_tracker.h"

namespace zvmp::si {

/// The values are stored in "EIT.scb".
enum class CacheTable : uint32_t {
  kNone = 0,
  kPat = 0x1,
  kPmt = 0x2,
  kSdt = 0x4,
  kNit = 0x8,
  kEit = 0x10,
  kMgt = 0x20,
  kVct = 0x40,
  kCdt = 0x200,
};

/// Which table a section belongs to, if that is one which is cached.
CacheTable CacheTableOf(uint8_t table_id, uint32_t pid);

struct MultiplexId {
  static constexpr uint16_t kUnknown = 0xFFFF;
  uint16_t original_network_id = kUnknown;
  uint16_t transport_stream_id = kUnknown;
};

/// Reads a multiplex's folder. It shares nothing with the cache, and so needs no lock.
class CacheReader {
 public:
  /// Answers whether to go on.
  using Visit = std::function<bool(const IntactSection& section)>;

  CacheReader(std::u16string folder, MultiplexId multiplex) : folder_(std::move(folder)), multiplex_(multiplex) {}

  /// Visits every sound section, the tables in an order in which they can be stored. True when there was a PMT
  /// and the visitor saw it through.
  bool Replay(const Visit& visit) const;
  /// Answers the highest section number of the program's PMT, or `kNoCachedSection`.
  uint32_t ReadPmtSection(uint16_t program_number, uint32_t section_number, Bytes& section) const;

 private:
  bool ReadTable(CacheTable table, const Visit& visit) const;
  bool ReadEitFile(const Visit& visit) const;
  bool Offer(CacheTable table, ByteSpan bytes, uint32_t pid, const Visit& visit) const;

  std::u16string folder_;
  MultiplexId multiplex_;
};

class EpgSectionCache {
 public:
  /// An empty folder means that of the executable.
  EpgSectionCache(std::u16string_view folder, const EpgReporter& reporter);

  MultiplexId Multiplex() const { return multiplex_; }
  /// For ids learnt from the stream: what this cache has written so far moves to the new folder.
  void FollowMultiplex(MultiplexId multiplex) { multiplex_ = multiplex; }
  /// For ids given from outside: nothing moves.
  void SelectMultiplex(MultiplexId multiplex);

  CacheReader Reader() const { return {MultiplexFolder(), multiplex_}; }

  /// Queues a section in the place of its earlier version. Answers whether it differs from that.
  bool AddSection(const IntactSection& section, bool written);
  /// Writes what is not yet written, but for the events when `with_events` is false. What fails is reported, and
  /// tried again the next time.
  bool Write(bool with_events);

 private:
  struct EpgCacheRecord {
    CacheTable table = CacheTable::kNone;
    Bytes section;
    uint64_t arrival = 0;
    bool written = false;
  };

  std::u16string MultiplexFolder() const;
  void LeaveOldFolder();
  bool WriteFile(const std::u16string& name, ByteSpan content);
  void DeleteSupersededFiles(const std::u16string& name, const EpgCacheRecord& record) const;
  bool WriteEitFile();

  const EpgReporter& reporter_;
  const std::u16string base_folder_;
  MultiplexId multiplex_;
  std::map<std::u16string, EpgCacheRecord> records_;  // By file name.
  uint64_t arrivals_ = 0;
  std::u16string written_folder_;
  std::set<std::u16string> written_files_;
};

}  // namespace zvmp::si
