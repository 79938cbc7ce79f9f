#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/broken_pipe.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/replaceable.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace zvmp::platform {
namespace {

constexpr mode_t kOwnerMode = S_IRUSR | S_IWUSR;
constexpr mode_t kAnyoneMode = kOwnerMode | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int OpenFlags(File::Mode mode) {
  switch (mode) {
    case File::kRead: return O_RDONLY;
    case File::kCreate: return O_RDWR | O_CREAT | O_TRUNC;
    case File::kCreateNew: return O_RDWR | O_CREAT | O_EXCL;
    case File::kOpenOrCreate: return O_RDWR | O_CREAT;
    case File::kAppend: return O_WRONLY | O_CREAT | O_APPEND;
    case File::kWrite: return O_WRONLY | O_CREAT | O_TRUNC;
    case File::kWriteNew: return O_WRONLY | O_CREAT | O_EXCL;
    case File::kWriteKeeping: return O_WRONLY | O_CREAT;
  }
  return O_RDONLY;
}

FileIdentity IdentityIn(const struct stat& facts) {
  return {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
}

/// The temporary file of a replacement: the writer's process id and a serial number.
constexpr char kTemporaryName[] = ".%d-%u.tmp";

// A save that was cut short, as when its process was killed, leaves its temporary file behind. The next save to the
// folder deletes those of processes that are gone; one that is still there may be writing its own.
void DeleteLeftTemporaries(const std::string& folder) {
  for (const FolderEntry& entry : ListFolder(folder, u".")) {
    const std::string name = ToUtf8(entry.name);
    int process = 0, end = 0;
    unsigned serial = 0;
    if (entry.is_folder || std::sscanf(name.c_str(), ".%d-%u.tmp%n", &process, &serial, &end) != 2 ||
        static_cast<size_t>(end) != name.size())
      continue;
    if (process > 0 && process != getpid() && kill(process, 0) != 0 && errno == ESRCH) DeleteFile(folder + name);
  }
}

std::string FolderOf(const NativePath& path) { return path.Text().substr(0, path.Text().rfind('/') + 1); }

std::string TemporaryBeside(const NativePath& path) {
  static constinit std::atomic<uint32_t> serial = 0;
  return FolderOf(path) + Format(kTemporaryName, getpid(), serial++);
}

// Leaves alone a file that has come to the name; where the file system cannot tell, one that is there.
bool MoveFileToNewName(const NativePath& from, const NativePath& to) {
  if (renameat2(AT_FDCWD, from.CStr(), AT_FDCWD, to.CStr(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  return !PathExists(to) && MoveFile(from, to);
}

}  // namespace

File::File(const NativePath& path, Mode mode, Access access) : path_(path.Text()) {
  ReachDisk(path);
  descriptor_ = open(path.CStr(), OpenFlags(mode) | O_CLOEXEC, access == kOwnerOnly ? kOwnerMode : kAnyoneMode);
  if (descriptor_ < 0) {
    status_ = FileStatusOf(errno);
    return;
  }
  // A file that was there keeps its permissions unless told. Some file systems have none, so a refusal is no
  // failure.
  if (access == kOwnerOnly) fchmod(descriptor_, kOwnerMode);
  struct stat facts = {};
  if (fstat(descriptor_, &facts) != 0 || S_ISDIR(facts.st_mode)) {
    Close();
    return;
  }
  status_ = FileStatus::kOk;
}

File& File::operator=(File&& other) noexcept {
  Close();
  descriptor_ = std::exchange(other.descriptor_, -1);
  status_ = other.status_;
  path_ = std::move(other.path_);
  return *this;
}

std::optional<size_t> File::ReadFrom(std::optional<uint64_t> offset, MutableByteSpan buffer) const {
  size_t done = 0;
  while (done < buffer.size()) {
    const MutableByteSpan rest = buffer.subspan(done);
    const ssize_t count = offset ? pread(descriptor_, rest.data(), rest.size(), static_cast<off_t>(*offset + done))
                                 : read(descriptor_, rest.data(), rest.size());
    if (count == 0) break;
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) done += static_cast<size_t>(count);
  }
  return done;
}

bool File::WriteTo(std::optional<uint64_t> offset, ByteSpan bytes) {
  const auto faults = Replaceable<DiskFaults>::Get();
  const size_t writable =
      faults ? std::min(faults->WritableBytes(path_, bytes.size()), bytes.size()) : bytes.size();
  const NoBrokenPipeSignal no_signal;
  size_t done = 0;
  while (done < writable) {
    const ByteSpan rest = bytes.subspan(done, writable - done);
    const ssize_t count = offset ? pwrite(descriptor_, rest.data(), rest.size(), static_cast<off_t>(*offset + done))
                                 : write(descriptor_, rest.data(), rest.size());
    if (count == 0 || (count < 0 && errno != EINTR)) return false;
    if (count > 0) done += static_cast<size_t>(count);
  }
  return descriptor_ >= 0 && done == bytes.size();
}

bool File::Seek(uint64_t offset) { return lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0; }

std::optional<uint64_t> File::Size() const {
  struct stat facts = {};
  if (fstat(descriptor_, &facts) != 0) return std::nullopt;
  return static_cast<uint64_t>(facts.st_size);
}

bool File::Truncate(uint64_t size) { return ftruncate(descriptor_, static_cast<off_t>(size)) == 0; }

bool File::Empty() {
  struct stat facts = {};
  if (fstat(descriptor_, &facts) != 0) return false;
  return !S_ISREG(facts.st_mode) || Truncate(0);
}

std::optional<FileIdentity> File::Identity() const {
  struct stat facts = {};
  if (fstat(descriptor_, &facts) != 0) return std::nullopt;
  return IdentityIn(facts);
}

bool File::Flush() { return fdatasync(descriptor_) == 0; }

bool File::TryLock() { return flock(descriptor_, LOCK_EX | LOCK_NB) == 0; }

bool File::Close() {
  if (descriptor_ < 0) return true;
  // A file system that has stopped answering may hold the close, as it flushes what the file holds.
  ReachDisk(path_);
  return close(std::exchange(descriptor_, -1)) == 0;
}

void CloseApart(File file) {
  if (!file) return;
  const auto held = std::make_shared<File>(std::move(file));
  Thread closer;
  if (!closer.Start("zv-close", [held](StopToken&) { held->Close(); })) return;
  // Let go at once, holding the file, which is closed when the disk answers.
  closer.StopWithin({0ms, {}});
}

std::optional<FileIdentity> IdentityOf(const NativePath& path) {
  ReachDisk(path);
  struct stat facts = {};
  if (stat(path.CStr(), &facts) != 0) return std::nullopt;
  return IdentityIn(facts);
}

std::optional<Bytes> ReadWholeFile(const NativePath& path, size_t most_bytes) {
  File file(path, File::kRead);
  const std::optional<uint64_t> size = file.Size();
  if (!size || *size > most_bytes) return std::nullopt;
  Bytes content(static_cast<size_t>(*size));
  const std::optional<size_t> count = file.Read(content);
  if (!count) return std::nullopt;
  content.resize(*count);
  return content;
}

StagedFile::StagedFile(const NativePath& path)
    : path_(path.Text()), temporary_(TemporaryBeside(path)), replaces_(PathExists(path)) {
  file_ = File(temporary_, File::kCreateNew);
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    replaces_ = other.replaces_;
    published_ = std::exchange(other.published_, false);
    file_ = std::move(other.file_);
  }
  return *this;
}

bool StagedFile::Publish() {
  if (published_ || !file_) return published_;
  ReachDisk(path_);
  if (!file_.Flush() || !(replaces_ ? MoveFile(temporary_, path_) : MoveFileToNewName(temporary_, path_)))
    return false;
  published_ = true;
  file_.Close();
  DeleteLeftTemporaries(FolderOf(path_));
  return true;
}

void StagedFile::Discard() {
  if (file_) DeleteFile(temporary_);
  file_.Close();
}

FileStatus ReplaceFile(const NativePath& path, ByteSpan content) {
  const std::string folder = FolderOf(path);
  const NativePath temporary = TemporaryBeside(path);
  File file(temporary, File::kCreate);
  if (!file) return FileStatus::kNotFound;
  // Without the flush, a system that goes down soon after the rename may keep the new name with no content.
  if (file.Write(content) && file.Flush() && file.Close() && MoveFile(temporary, path)) {
    DeleteLeftTemporaries(folder);
    return FileStatus::kOk;
  }
  DeleteFile(temporary);
  return FileStatus::kFailed;
}

void ReachDisk(const NativePath& path) {
  if (const auto faults = Replaceable<DiskFaults>::Get()) faults->Reach(path.Text());
}

void SetDiskFaults(std::shared_ptr<DiskFaults> faults) { Replaceable<DiskFaults>::Set(std::move(faults)); }

FileStatus FileStatusOf(int error) {
  if (error == EEXIST) return FileStatus::kAlreadyExists;
  return error == ENOENT || error == ENOTDIR ? FileStatus::kNotFound : FileStatus::kFailed;
}

}  // namespace zvmp::platform
