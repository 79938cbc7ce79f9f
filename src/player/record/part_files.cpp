#include "player/record/part_files.h"

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/format.h"

namespace zvmp {
namespace {

using platform::File;
using platform::FileStatus;

constexpr std::u16string_view kKeyExtension = u"key";
constexpr size_t kNumberRoom = std::size("9999.") - 1;

}  // namespace

PartFiles::PartFiles(const RecordingPlan& plan)
    : replaces_(!plan.full_file_name.empty()), extension_(plan.extension) {
  if (replaces_) {
    const size_t dot = plan.full_file_name.rfind(u'.');
    stem_ = WithSeparator(plan.folder) + plan.full_file_name.substr(0, dot);
    if (dot != std::u16string::npos) extension_ = plan.full_file_name.substr(dot + 1);
  } else {
    const size_t room = kNumberRoom + std::max(ToUtf8(extension_).size(), kKeyExtension.size());
    stem_ = DatedStem(plan.folder, plan.name_prefix, platform::LocalTime(), room);
  }
}

File PartFiles::CreateNext(const RecordingKey* key) {
  for (;; ++number_) {
    File file = Create(extension_, File::kAnyone);
    const std::u16string part_name = name_;
    const FileStatus status = file && key != nullptr ? WriteKeyFile(*key) : file.Status();
    if (status == FileStatus::kOk) {
      name_ = part_name;
      ++number_;
      return file;
    }
    if (file) platform::DeleteFile(part_name);
    if (status != FileStatus::kAlreadyExists) return {};
  }
}

File PartFiles::Create(std::u16string_view extension, File::Access access) {
  name_ = Format(u"%s%.3u.%s", stem_, number_, extension);
  return name_.size() < kMaxPath ? File(name_, replaces_ ? File::kCreate : File::kCreateNew, access) : File();
}

FileStatus PartFiles::WriteKeyFile(const RecordingKey& key) {
  // The part itself would have the key file's name.
  if (EqualsNoCase(extension_, kKeyExtension)) return FileStatus::kFailed;
  File file = Create(kKeyExtension, File::kOwnerOnly);
  if (!file) return file.Status();
  if (file.Write(key.bytes) && file.Flush() && file.Close()) return FileStatus::kOk;
  platform::DeleteFile(name_);
  return FileStatus::kFailed;
}

}  // namespace zvmp
