#include "si/epg/section_cache.h"

#include "framework/bit_reader.h"
#include "framework/byte_writer.h"
#include "framework/containers.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/module.h"
#include "si/demux/demux_types.h"
#include "si/epg/standard_rules.h"

namespace zvmp::si {
namespace {

struct EpgCacheTableInfo {
  CacheTable table;
  std::u16string_view prefix;
};
/// In the order of a replay.
constexpr EpgCacheTableInfo kCacheTables[] = {
    {CacheTable::kPat, u"PAT"}, {CacheTable::kPmt, u"PMT"}, {CacheTable::kSdt, u"SDT"}, {CacheTable::kNit, u"NIT"},
    {CacheTable::kEit, u"EIT"}, {CacheTable::kCdt, u"CDT"}, {CacheTable::kMgt, u"MGT"}, {CacheTable::kVct, u"VCT"},
};

constexpr std::u16string_view kExtension = u".scb";
constexpr char16_t kEitFileName[] = u"EIT.scb";
constexpr uint32_t kEitRecordHeaderSize = 28;

std::u16string_view PrefixOf(CacheTable table) {
  return FindRow(kCacheTables, &EpgCacheTableInfo::table, table)->prefix;
}

/// What the names of all sections of one table begin with.
std::u16string TableStem(CacheTable table, const SiSectionHeader& header) {
  switch (table) {
    case CacheTable::kPmt: return Format(u"PMT_0x%.4x_", header.table_id_extension);
    case CacheTable::kEit: return Format(u"EIT_0x%.2x_0x%.4x_", header.table_id, header.table_id_extension);
    default: return Format(u"%s_", PrefixOf(table));
  }
}

std::u16string SectionStem(const std::u16string& table_stem, uint8_t section_number) {
  return Format(u"%s0x%.2x", table_stem, section_number);
}

std::u16string FileName(CacheTable table, const IntactSection& section) {
  std::u16string name = SectionStem(TableStem(table, section.header), section.header.section_number);
  if (table == CacheTable::kPmt || table == CacheTable::kCdt) name += Format(u"_0x%.4x", section.pid);
  return name.append(kExtension);
}

/// Whether the section that now has the name `newer` makes another file obsolete: the same section under another
/// PID, or one beyond the table's new end.
bool Supersedes(const std::u16string& newer, CacheTable table, const SiSectionHeader& header,
                std::u16string_view other) {
  const std::u16string stem = TableStem(table, header);
  if (other == newer || !other.starts_with(stem) || !other.ends_with(kExtension)) return false;
  if (other.starts_with(SectionStem(stem, header.section_number))) return true;
  // The downloads of a CDT share their names, and each has an end of its own.
  const std::u16string last = SectionStem(stem, header.last_section_number);
  return table != CacheTable::kCdt && other.substr(0, last.size()) > last;
}

uint32_t PidFromFileName(std::u16string_view name) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  constexpr size_t kFieldSize = std::u16string_view(u"0x0000").size();
  if (!name.ends_with(kExtension) || name.size() < kFieldSize + kExtension.size()) return kUnknownPid;
  std::u16string_view field = name.substr(name.size() - kExtension.size() - kFieldSize, kFieldSize);
  if (!TakePrefix(field, u"0x") || field.find_first_not_of(kDigits) != field.npos) return kUnknownPid;
  uint32_t pid = 0;
  for (const char16_t digit : field) pid = pid << 4 | static_cast<uint32_t>(kDigits.find(digit));
  return pid < kPidCount ? pid : kUnknownPid;
}

}  // namespace

CacheTable CacheTableOf(uint8_t table_id, uint32_t pid) {
  switch (table_id) {
    case kTableIdPat: return CacheTable::kPat;
    case kTableIdPmt: return CacheTable::kPmt;
    case kTableIdNitActual: return CacheTable::kNit;
    case kTableIdSdtActual: return CacheTable::kSdt;
    case kTableIdMgt: return CacheTable::kMgt;
    case kTableIdTvct: return pid == kCdtPid ? CacheTable::kCdt : CacheTable::kVct;
    case kTableIdCvct: return CacheTable::kVct;
  }
  return table_id >= kTableIdEitActual && table_id <= kTableIdEitScheduleOtherLast ? CacheTable::kEit
                                                                                   : CacheTable::kNone;
}

// Reading.

bool CacheReader::Replay(const Visit& visit) const {
  bool has_pmt = false;
  const Visit note_and_visit = [&](const IntactSection& section) {
    has_pmt = has_pmt || section.header.table_id == kTableIdPmt;
    return visit(section);
  };
  return std::ranges::all_of(kCacheTables, [&](const auto& row) { return ReadTable(row.table, note_and_visit); }) &&
         has_pmt;
}

uint32_t CacheReader::ReadPmtSection(uint16_t program_number, uint32_t section_number, Bytes& section) const {
  std::optional<uint8_t> highest;
  section.clear();
  ReadTable(CacheTable::kPmt, [&](const IntactSection& pmt) {
    if (pmt.header.table_id_extension != program_number) return true;
    if (pmt.header.section_number == section_number) section = ToBytes(pmt.bytes);
    highest = std::max(highest.value_or(0), pmt.header.section_number);
    return true;
  });
  return highest ? *highest : kNoCachedSection;
}

bool CacheReader::ReadTable(CacheTable table, const Visit& visit) const {
  if (table == CacheTable::kEit) return ReadEitFile(visit);
  return std::ranges::all_of(
      platform::ListFolder(folder_, PrefixOf(table)), [&](const platform::FolderEntry& file) {
        const std::optional<Bytes> bytes = platform::ReadWholeFile(folder_ + file.name, kMaxSectionSize);
        return !bytes || Offer(table, *bytes, PidFromFileName(file.name), visit);
      });
}

bool CacheReader::ReadEitFile(const Visit& visit) const {
  const platform::File file(folder_ + kEitFileName, platform::File::kRead);
  uint8_t header[kEitRecordHeaderSize];
  uint8_t buffer[kMaxSectionSize];
  for (uint64_t offset = 0; file && file.ReadAt(offset, header) == sizeof header;) {
    BitReader in(header);
    const uint32_t header_size = in.U32Le();
    const uint64_t name_length = in.SkipBytes(2 * sizeof(uint32_t)).U32Le();
    const uint32_t length = in.SkipBytes(sizeof(uint32_t)).U32Le();
    if (header_size != kEitRecordHeaderSize || length > sizeof buffer) break;
    offset += header_size + name_length * sizeof(char16_t);
    const MutableByteSpan section(buffer, length);
    if (file.ReadAt(offset, section) != length) break;
    if (!Offer(CacheTable::kEit, section, kUnknownPid, visit)) return false;
    offset += length;
  }
  return true;
}

// Passes over what is damaged, is another table than its name says, or would make us take another multiplex for
// ours.
bool CacheReader::Offer(CacheTable table, ByteSpan bytes, uint32_t pid, const Visit& visit) const {
  IntactSection section;
  if (OpenSection(bytes, pid, section) != StoreResult::kTaken ||
      CacheTableOf(section.header.table_id, pid) != table)
    return true;
  const bool names_stream = table == CacheTable::kPat || table == CacheTable::kSdt;
  const bool foreign = names_stream && multiplex_.transport_stream_id != MultiplexId::kUnknown &&
                       multiplex_.transport_stream_id != section.header.table_id_extension;
  return foreign || visit(section);
}

// Writing.

EpgSectionCache::EpgSectionCache(std::u16string_view folder, const EpgReporter& reporter)
    : reporter_(reporter), base_folder_(folder.empty() ? platform::ExecutableFolder() : WithSeparator(folder)) {}

std::u16string EpgSectionCache::MultiplexFolder() const {
  return SubFolder(base_folder_,
                   Format(u"0x%.4x%.4x", multiplex_.original_network_id, multiplex_.transport_stream_id));
}

void EpgSectionCache::SelectMultiplex(MultiplexId multiplex) {
  multiplex_ = multiplex;
  written_folder_ = MultiplexFolder();
  written_files_.clear();
}

bool EpgSectionCache::AddSection(const IntactSection& section, bool written) {
  const CacheTable table = CacheTableOf(section.header.table_id, section.pid);
  if (table == CacheTable::kNone) return false;
  const std::u16string name = FileName(table, section);
  EpgCacheRecord& record = records_[name];
  if (std::ranges::equal(record.section, section.bytes)) return false;
  record = {table, ToBytes(section.bytes), ++arrivals_, written};
  // A replay meets a schedule's sections in their order of arrival, where old ones do no harm.
  if (table != CacheTable::kEit) {
    std::erase_if(records_, [&, stem = TableStem(table, section.header)](const auto& other) {
      return other.first.starts_with(stem) && Supersedes(name, table, section.header, other.first);
    });
  }
  return true;
}

bool EpgSectionCache::Write(bool with_events) {
  const std::u16string folder = MultiplexFolder();
  const platform::FileStatus status = platform::CreateFolder(folder);
  if (status != platform::FileStatus::kOk && status != platform::FileStatus::kAlreadyExists) {
    DebugLog(u"Cannot Create Folder %S", folder);
    return false;
  }
  if (folder != written_folder_) LeaveOldFolder();

  bool all_written = true, events_due = false;
  for (auto& [name, record] : records_) {
    if (record.written) continue;
    if (record.table == CacheTable::kEit) {
      events_due = true;
    } else if (WriteFile(name, record.section)) {
      record.written = true;
      DeleteSupersededFiles(name, record);
    } else {
      all_written = false;
    }
  }
  return (!events_due || !with_events || WriteEitFile()) && all_written;
}

// Every section is still in memory, so a move is a deletion and a new write. The old folder may be shared with
// other multiplexes whose ids were not yet known; their files stay.
void EpgSectionCache::LeaveOldFolder() {
  for (const std::u16string& name : written_files_) platform::DeleteFile(written_folder_ + name);
  if (!written_files_.empty() && platform::ListFolder(written_folder_).empty())
    platform::DeleteTree(written_folder_);
  for (auto& [name, record] : records_) record.written = false;
  SelectMultiplex(multiplex_);
}

bool EpgSectionCache::WriteFile(const std::u16string& name, ByteSpan content) {
  const std::u16string path = written_folder_ + name;
  const platform::FileStatus status = platform::ReplaceFile(path, content);
  if (status == platform::FileStatus::kOk) {
    written_files_.insert(name);
    return true;
  }
  const bool opened = status != platform::FileStatus::kNotFound;
  reporter_.Notify(opened ? EpgCode::ZVMP_EV_EPG_CacheWriteFailed : EpgCode::ZVMP_EV_EPG_CacheOpenFailed,
                   std::u16string_view(path));
  return false;
}

void EpgSectionCache::DeleteSupersededFiles(const std::u16string& name, const EpgCacheRecord& record) const {
  SiSectionHeader header;
  SiParseSectionHeader(record.section, header);
  for (const platform::FolderEntry& file : platform::ListFolder(written_folder_, TableStem(record.table, header))) {
    if (Supersedes(name, record.table, header, file.name)) platform::DeleteFile(written_folder_ + file.name);
  }
}

bool EpgSectionCache::WriteEitFile() {
  std::map<uint64_t, decltype(records_)::value_type*> by_arrival;
  for (auto& entry : records_) {
    if (entry.second.table == CacheTable::kEit) by_arrival[entry.second.arrival] = &entry;
  }
  ByteWriter out;
  for (const auto& [arrival, entry] : by_arrival) {
    const auto& [name, record] = *entry;
    const auto name_length = static_cast<uint32_t>(name.size() + 1);
    constexpr uint32_t kUnused = 0;
    out.U32Le(kEitRecordHeaderSize).U32Le(static_cast<uint32_t>(record.table));
    out.U32Le(kUnused).U32Le(name_length);
    out.U32Le(kUnused).U32Le(static_cast<uint32_t>(record.section.size()));
    out.U32Le(record.written).TextField(name, name_length).Raw(record.section);
  }
  if (!WriteFile(kEitFileName, out.Take())) return false;
  for (const auto& [arrival, entry] : by_arrival) entry->second.written = true;
  return true;
}

}  // namespace zvmp::si
