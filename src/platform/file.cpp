#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/broken_pipe.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/replaceable.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace zvmp::platform {
namespace {

constexpr mode_t kOwnerMode = S_IRUSR | S_IWUSR;
constexpr mode_t kAnyoneMode = kOwnerMode | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
// Those of the owner, the group and others, without the bits that give a program more rights.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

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
    case File::kWriteExisting: return O_WRONLY | O_NONBLOCK;
  }
  return O_RDONLY;
}

FileIdentity IdentityIn(const struct stat& facts) {
  return {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
}

/// The temporary file of a replacement: the writer's process id and a serial number.
constexpr char kTemporaryName[] = ".%d-%u.tmp";
// The serial numbers tried before a temporary file is given up: process ids repeat in other containers and on other
// machines that share the folder, so a name may be taken.
constexpr int kTemporaryAttempts = 4;
// What is copied at a time into a file that is written in place.
constexpr size_t kCopyChunk = 64 << 10;

bool IsLeft(const struct stat& facts, const struct stat& now) {
  return S_ISREG(facts.st_mode) && now.st_mtim.tv_sec - facts.st_mtim.tv_sec >= kLeftTemporaryAge.count();
}

// Only while this holds the file, which no writer does then, and only the file that it holds: the name may have
// come to another since it was looked at. A shared hold is enough against a writer's, and needs only the right to
// read, as for another user's file.
void DeleteIfLeft(const std::string& path, const struct stat& now) {
  ReachDisk(path);
  struct stat facts = {}, opened = {};
  if (lstat(path.c_str(), &facts) != 0 || !IsLeft(facts, now)) return;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return;
  if (flock(descriptor, LOCK_SH | LOCK_NB) == 0 && fstat(descriptor, &opened) == 0 && IsLeft(opened, now) &&
      lstat(path.c_str(), &facts) == 0 && IdentityIn(facts) == IdentityIn(opened))
    unlink(path.c_str());
  close(descriptor);
}

// A save that was cut short, as when its process was killed, leaves its temporary file behind. The next save to the
// folder deletes those that no writer holds: each writer, in this process or in another, here or in another
// container or on another machine, holds its own locked from soon after it made it, and is left that long by the
// file's age. The process number in the name tells nothing of the writer: a host that is process 1 of its container
// has the number of the one that was killed before it. How old they are is taken by the disk's clock, from the file
// just saved, since another machine's clock may differ from this one's.
void DeleteLeftTemporaries(const std::string& folder, const NativePath& saved) {
  // Asked only once there is one to delete.
  std::optional<struct stat> now;
  for (const FolderEntry& entry : ListFolder(folder, u".")) {
    const std::string name = ToUtf8(entry.name);
    int process = 0, end = 0;
    unsigned serial = 0;
    if (entry.is_folder || std::sscanf(name.c_str(), ".%d-%u.tmp%n", &process, &serial, &end) != 2 ||
        static_cast<size_t>(end) != name.size())
      continue;
    if (process <= 0) continue;
    if (!now && stat(saved.CStr(), &now.emplace()) != 0) return;
    DeleteIfLeft(folder + name, *now);
  }
}

// Those of a plain file that has the name; nothing for a link, which the rename replaces, or anything else.
std::optional<mode_t> PlainFilePermissions(const NativePath& path) {
  ReachDisk(path);
  struct stat facts = {};
  if (lstat(path.CStr(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  return facts.st_mode & kPermissionBits;
}

std::string FolderOf(const NativePath& path) { return path.Text().substr(0, path.Text().rfind('/') + 1); }

// Made new. The serial numbers begin at random, so that another container's or machine's process of the same id
// rarely takes the same.
File MakeTemporaryBeside(const NativePath& path, std::string& temporary, File::Access access = File::kAnyone) {
  // Begun without a lock or a guarded static, so that a fork amid the first call leaves its child nothing to wait
  // for; a name that two threads take as it begins is passed over below.
  static constinit std::atomic<uint32_t> serial = 0;
  static constinit std::atomic<bool> begun = false;
  if (!begun.exchange(true)) serial += static_cast<uint32_t>(RandomWord().value_or(0));
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary = FolderOf(path) + Format(kTemporaryName, getpid(), serial++);
    File file(temporary, File::kCreateNew, access);
    if (file.Status() != FileStatus::kAlreadyExists) return file;
  }
  return {};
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
  if (fstat(descriptor_, &facts) != 0 || S_ISDIR(facts.st_mode) ||
      (mode == kWriteExisting && !S_ISREG(facts.st_mode))) {
    Close();
    return;
  }
  if (mode == kWriteExisting) fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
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

bool File::TakePermissionsOf(const File& other) {
  struct stat facts = {};
  return fstat(other.descriptor_, &facts) == 0 && SetPermissions(facts.st_mode);
}

bool File::SetPermissions(uint32_t permissions) {
  return fchmod(descriptor_, static_cast<mode_t>(permissions) & kPermissionBits) == 0;
}

bool File::TryLock() { return flock(descriptor_, LOCK_EX | LOCK_NB) == 0; }

bool File::Lock() {
  int result = 0;
  do {
    result = flock(descriptor_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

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

StagedFile::StagedFile(const NativePath& path) : path_(path.Text()) {
  ReachDisk(path);
  struct stat facts = {};
  if (lstat(path.CStr(), &facts) == 0) {
    // Opened now, so that one that may not be written fails the start, and what is written goes to the file that
    // had the name.
    named_ = File(path, File::kWriteExisting);
    if (!named_) return;
  }
  // What goes into a file that is there is read beside it only by whom that file lets read it: made for the owner
  // alone, and then given the file's permissions.
  file_ = MakeTemporaryBeside(path, temporary_, named_ ? File::kOwnerOnly : File::kAnyone);
  if (file_ && named_) file_.TakePermissionsOf(named_);
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    published_ = std::exchange(other.published_, false);
    file_ = std::move(other.file_);
    named_ = std::move(other.named_);
  }
  return *this;
}

bool StagedFile::Publish() {
  if (published_ || !file_) return published_;
  ReachDisk(path_);
  if (!file_.Flush()) return false;
  // The file that had the name may have gone since; then this one takes a name that is still free.
  const std::optional<FileIdentity> there = named_ ? IdentityOf(path_) : std::nullopt;
  if (!there) named_.Close();
  if (!(there ? PublishInPlace(*there) : MoveFileToNewName(temporary_, path_))) return false;
  published_ = true;
  DeleteLeftTemporaries(FolderOf(path_), path_);
  return true;
}

// A rename would give the name a file with the process's permissions and owner, and leave a hard link to the old
// file. The copy is of what the temporary file holds, which for a file that is published once it has begun, as
// the MP4 module's, is its beginning only; a process that ends meanwhile leaves the new beginning before the rest
// of the old file.
bool StagedFile::PublishInPlace(const FileIdentity& there) {
  // One that has come to the name since is left alone.
  if (there != named_.Identity()) return false;
  const std::optional<uint64_t> size = file_.Size();
  if (!size) return false;
  Bytes chunk(static_cast<size_t>(std::min<uint64_t>(*size, kCopyChunk)));
  for (uint64_t at = 0; at < *size;) {
    const std::optional<size_t> count = file_.ReadAt(at, chunk);
    if (!count || *count == 0 || !named_.WriteAt(at, ByteSpan(chunk).first(*count))) return false;
    at += *count;
  }
  if (!named_.Truncate(*size) || !named_.Flush()) return false;
  DeleteFile(temporary_);
  file_ = std::move(named_);
  return true;
}

void StagedFile::Hold() {
  // On a file system without locks, its age alone holds it.
  // Another process that looks at it holds it only for a moment: a hold that gave up then would leave it unheld.
  if (file_ && !published_) file_.Lock();
}

bool StagedFile::Close() {
  if (file_ && !published_) DeleteFile(temporary_);
  named_.Close();
  return file_.Close();
}

FileStatus ReplaceFile(const NativePath& path, ByteSpan content) {
  // The rename would give the name a file with the process's permissions: one that has the name keeps those that it
  // was given, as a file written in place does. The temporary file is made for the owner alone and given them
  // before its content, so that the content is never more readable beside the file than in it.
  const std::optional<mode_t> kept = PlainFilePermissions(path);
  std::string temporary;
  File file = MakeTemporaryBeside(path, temporary, kept ? File::kOwnerOnly : File::kAnyone);
  if (!file) return FileStatus::kNotFound;
  // Some file systems have none, so a refusal is no failure.
  if (kept) file.SetPermissions(*kept);
  // On a file system without locks, its age alone holds it.
  file.TryLock();
  // Without the flush, a system that goes down soon after the rename may keep the new name with no content.
  if (file.Write(content) && file.Flush() && file.Close() && MoveFile(temporary, path)) {
    DeleteLeftTemporaries(FolderOf(path), path);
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
