/*
 * Answers questions about names on the disk and changes them, mostly by one system call each. The
 * questions that look up a name call `ReachDisk` first, while deleting, renaming and listing go
 * straight to the system. Failures come back as false, a status or an empty value.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/replaceable.h"

namespace zvmp::platform {
namespace {

namespace fs = std::filesystem;

// The system calls refuse an empty path, so an empty folder text becomes ".".
const char* FolderOrCurrent(const NativePath& folder) { return folder.Text().empty() ? "." : folder.CStr(); }

}  // namespace

bool PathExists(const NativePath& path) {
  ReachDisk(path);
  return access(path.CStr(), F_OK) == 0;
}

bool IsFolder(const NativePath& path) {
  ReachDisk(path);
  struct stat facts = {};
  return stat(path.CStr(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool IsOtherThanFolder(const NativePath& path) {
  ReachDisk(path);
  struct stat facts = {};
  return stat(path.CStr(), &facts) == 0 && !S_ISDIR(facts.st_mode);
}

FileStatus CreateFolder(const NativePath& path) {
  ReachDisk(path);
  if (mkdir(path.CStr(), S_IRWXU | S_IRWXG | S_IRWXO) == 0) return FileStatus::kOk;
  // Taken before `IsFolder`, whose own system call may overwrite errno.
  const FileStatus status = FileStatusOf(errno);
  // A folder above it is missing or no folder, and so is it: nothing more to ask the disk.
  if (status == FileStatus::kNotFound) return status;
  // mkdir fails with EEXIST for a file as well, and may name another error, such as EROFS, for a
  // folder that is there. Only a look at the name tells these apart.
  if (IsFolder(path)) return FileStatus::kAlreadyExists;
  return status == FileStatus::kAlreadyExists ? FileStatus::kFailed : status;
}

bool CanCreateFileIn(const NativePath& folder) {
  ReachDisk(folder);
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  // Asking for the access rights would not do: they do not hold back a process with every privilege.
  int file = open(FolderOrCurrent(folder), O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly);
  // These two errors mean that unnamed files are not supported here. Others, such as EACCES or
  // EROFS, are already the answer.
  if (file < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    const std::string& text = folder.Text();
    // Process 12 and thread 15 probe folder "a" with "a/.zv-probe-12-15", so threads do not
    // collide. An empty folder gets no "/", which would lead to the root.
    const std::string probe = text + (text.empty() || text.back() == '/' ? "" : "/") + ".zv-probe-" +
                              std::to_string(getpid()) + "-" + std::to_string(gettid());
    // O_EXCL refuses a name that exists, so the unlink below removes only what this call made.
    file = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kOwnerOnly);
    if (file >= 0) unlink(probe.c_str());
  }
  if (file < 0) return false;
  close(file);
  return true;
}

bool IsReplaceable(const NativePath& path) {
  ReachDisk(path);
  struct stat facts = {};
  return lstat(path.CStr(), &facts) != 0 || S_ISREG(facts.st_mode);
}

bool DeleteFile(const NativePath& path) { return unlink(path.CStr()) == 0; }

bool DeleteTree(const NativePath& path) {
  std::error_code error;
  // Nothing removed counts as failure. On an error `remove_all` returns the largest count, which
  // is above 0, so the error is tested too.
  return fs::remove_all(path.Text(), error) > 0 && !error;
}

bool MoveFile(const NativePath& from, const NativePath& to) { return std::rename(from.CStr(), to.CStr()) == 0; }

bool ClearReadOnly(const NativePath& path) {
  std::error_code error;
  fs::permissions(path.Text(), fs::perms::owner_write, fs::perm_options::add, error);
  return !error;
}

std::optional<uint64_t> FreeDiskSpace(const NativePath& folder) {
  if (const auto faults = Replaceable<DiskFaults>::Get()) {
    // A fault source that gives no number leaves the answer to the real disk.
    if (const auto space = faults->FreeSpace()) return space;
  }
  struct statvfs disk = {};
  if (statvfs(FolderOrCurrent(folder), &disk) != 0) return std::nullopt;
  // Widened before multiplying: 1000 free blocks of 4096 bytes give 4096000.
  return uint64_t{disk.f_bavail} * disk.f_frsize;
}

std::vector<FolderEntry> ListFolder(const NativePath& folder, std::u16string_view prefix) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(FolderOrCurrent(folder), error), end; !error && it != end; it.increment(error)) {
    std::u16string name = ToUtf16(it->path().filename().native());
    // `IsFolder` follows links, so a link to a folder is listed as a folder.
    if (StartsWithNoCase(name, prefix)) entries.push_back({std::move(name), IsFolder(it->path().native())});
  }
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

}  // namespace zvmp::platform
