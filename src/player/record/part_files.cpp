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
    File file;
    FileStatus status = Open(claim_, File::kAnyone, file);
    const std::u16string part_name = name_;
    if (status == FileStatus::kOk && key != nullptr) status = WriteKeyFile(*key);
    if (status == FileStatus::kOk) {
      name_ = part_name;
      ++number_;
      return file;
    }
    if (file) platform::DeleteFile(part_name);
    claim_.Release();
    if (replaces_ || status != FileStatus::kAlreadyExists) return {};
  }
}

bool PartFiles::ClaimName() {
  for (;; ++number_) {
    name_ = NameOf(extension_);
    claim_ = platform::FileClaim(name_, 0ms);
    const bool held = replaces_ || name_.size() >= kMaxPath
                          ? claim_ && name_.size() < kMaxPath && claim_.HoldPlace(0ms)
                          : claim_ && !platform::PathExists(name_) && claim_.HoldPlace(0ms);
    if (!held && !replaces_ && name_.size() < kMaxPath) continue;
    // The module renames its file to the name once it plays: that file is held too, under its every name.
    if (held) claim_.HoldWhatItsNameReaches();
    return held;
  }
}

std::u16string PartFiles::NameOf(std::u16string_view extension) const {
  return Format(u"%s%.3u.%s", stem_, number_, extension);
}

// Another writer of the process may still be writing the file, under this name or another, as one that a stop let
// go does: the file is emptied only once it is held, and a disk that does not answer holds up only this writer.
FileStatus PartFiles::Open(platform::FileClaim& claim, File::Access access, File& file) const {
  const platform::Deadline deadline(replaces_ ? kWriterPatience : 0ms);
  claim = platform::FileClaim(name_, deadline.Left());
  if (!claim) return FileStatus::kAlreadyExists;
  if (name_.size() >= kMaxPath) return FileStatus::kFailed;
  if (!claim.HoldPlace(deadline.Left())) return FileStatus::kAlreadyExists;
  file = File(name_, replaces_ ? File::kWriteKeeping : File::kWriteNew, access);
  if (!file) return file.Status();
  if (claim.HoldOpened(file, deadline.Left())) return file.Empty() ? FileStatus::kOk : FileStatus::kFailed;
  file = File();
  // An automatic name's file is a new one, which this writer made.
  if (!replaces_) platform::DeleteFile(name_);
  return FileStatus::kAlreadyExists;
}

FileStatus PartFiles::WriteKeyFile(const RecordingKey& key) {
  // The part itself would have the key file's name.
  if (EqualsNoCase(extension_, kKeyExtension)) return FileStatus::kFailed;
  name_ = NameOf(kKeyExtension);
  // Held while it is written.
  platform::FileClaim claim;
  File file;
  if (const FileStatus status = Open(claim, File::kOwnerOnly, file); status != FileStatus::kOk) return status;
  if (file.Write(key.bytes) && file.Flush() && file.Close()) return FileStatus::kOk;
  platform::DeleteFile(name_);
  return FileStatus::kFailed;
}

}  // namespace zvmp
