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
    name_ = NameOf(extension_);
    claim_ = Claim();
    if (!claim_) {
      if (replaces_) return {};
      continue;
    }
    File file = Create(File::kAnyone);
    const std::u16string part_name = name_;
    const FileStatus status = file && key != nullptr ? WriteKeyFile(*key) : file.Status();
    if (status == FileStatus::kOk) {
      name_ = part_name;
      ++number_;
      return file;
    }
    if (file) platform::DeleteFile(part_name);
    claim_.Release();
    if (status != FileStatus::kAlreadyExists) return {};
  }
}

bool PartFiles::ClaimName() {
  for (;; ++number_) {
    name_ = NameOf(extension_);
    claim_ = platform::FileClaim(name_, 0ms);
    if (replaces_ || name_.size() >= kMaxPath) return claim_ && name_.size() < kMaxPath;
    if (claim_ && !platform::PathExists(name_)) return true;
  }
}

std::u16string PartFiles::NameOf(std::u16string_view extension) const {
  return Format(u"%s%.3u.%s", stem_, number_, extension);
}

// Another writer of the process may still be writing a file of that name, as one that a stop let go does.
platform::FileClaim PartFiles::Claim() const { return {name_, replaces_ ? kWriterPatience : 0ms}; }

File PartFiles::Create(File::Access access) const {
  return name_.size() < kMaxPath ? File(name_, replaces_ ? File::kCreate : File::kCreateNew, access) : File();
}

FileStatus PartFiles::WriteKeyFile(const RecordingKey& key) {
  // The part itself would have the key file's name.
  if (EqualsNoCase(extension_, kKeyExtension)) return FileStatus::kFailed;
  name_ = NameOf(kKeyExtension);
  // Held while it is written.
  const platform::FileClaim claim = Claim();
  if (!claim) return replaces_ ? FileStatus::kFailed : FileStatus::kAlreadyExists;
  File file = Create(File::kOwnerOnly);
  if (!file) return file.Status();
  if (file.Write(key.bytes) && file.Flush() && file.Close()) return FileStatus::kOk;
  platform::DeleteFile(name_);
  return FileStatus::kFailed;
}

}  // namespace zvmp
