#include "tvcontrol/timeshift/segment_file.h"

#include "platform/file_system.h"
#include "platform/format.h"
#include "zvmp/types.h"

namespace zvmp {
namespace {

// Far more than other players hold; it ends the search on a file system that has no locks.
constexpr uint32_t kMostLockedFiles = 1000;

}  // namespace

std::shared_ptr<SegmentFile> SegmentFile::Create(std::u16string_view folder, uint32_t& sequence) {
  for (uint32_t skipped = 0; skipped < kMostLockedFiles; ++skipped) {
    const uint32_t number = sequence + skipped + 1;
    const std::u16string name = Format(u"%s%s_%08u%s", WithSeparator(folder), u"ZV_TS", number, u".dat");
    if (name.size() >= kMaxPath) return nullptr;
    platform::File file(name, platform::File::kOpenOrCreate);
    if (!file) return nullptr;
    if (!file.TryLock()) continue;
    if (!file.Truncate(0)) return nullptr;
    sequence = number;
    return std::make_shared<SegmentFile>(name, std::move(file));
  }
  return nullptr;
}

SegmentFile::~SegmentFile() { platform::DeleteFile(name_); }

}  // namespace zvmp
