// Files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/path.h"

namespace zvmp::platform {

enum class FileStatus { kOk, kAlreadyExists, kNotFound, kFailed };

/// What a file is on the disk, whatever the name it was reached by: a symbolic link, or a hard link, to it shares
/// it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  auto operator<=>(const FileIdentity&) const = default;
};

/// An open file, unbuffered, with 64-bit offsets. Others may read it while it is written.
class File {
 public:
  enum Mode {
    kRead,
    kCreate,        ///< For reading and writing; empties a file that is there.
    kCreateNew,     ///< The same, but `kAlreadyExists` when there is one.
    kOpenOrCreate,  ///< The same, but keeps what is there.
    kAppend,        ///< Writes go to the end.
    /// Write only, for what is never read back: into a pipe whose reader has gone, a write then fails, where a
    /// writer that may read would wait in its own pipe. A pipe's writer waits in the opening for a reader. Empties
    /// a file that is there.
    kWrite,
    kWriteNew,      ///< The same, but `kAlreadyExists` when there is one.
    kWriteKeeping,  ///< The same, but keeps what is there, so that a writer may make sure of the file (`Empty`).
    /// Write only, into a plain file that is there, which keeps its content until it is written over: makes
    /// nothing, and does not open anything else, nor wait for a pipe's reader.
    kWriteExisting,
  };
  enum Access { kAnyone, kOwnerOnly };

  File() = default;
  /// A folder does not open. See `Status` for why a file did not.
  File(const NativePath& path, Mode mode, Access access = kAnyone);
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept;
  ~File() { Close(); }

  explicit operator bool() const { return descriptor_ >= 0; }
  FileStatus Status() const { return status_; }

  /// The bytes read, fewer than asked only at the file's end; nothing after an error.
  std::optional<size_t> Read(MutableByteSpan buffer) { return ReadFrom(std::nullopt, buffer); }
  std::optional<size_t> ReadAt(uint64_t offset, MutableByteSpan buffer) const { return ReadFrom(offset, buffer); }
  /// True only when every byte was written.
  [[nodiscard]] bool Write(ByteSpan bytes) { return WriteTo(std::nullopt, bytes); }
  [[nodiscard]] bool WriteAt(uint64_t offset, ByteSpan bytes) { return WriteTo(offset, bytes); }

  bool Seek(uint64_t offset);
  std::optional<uint64_t> Size() const;
  bool Truncate(uint64_t size);
  /// Empties a file; a pipe or a device has nothing to empty.
  bool Empty();
  std::optional<FileIdentity> Identity() const;
  /// Returns once what was written is on the disk.
  bool Flush();
  /// Gives it the permissions that `other` has for its owner, its group and others; owner and group stay.
  bool TakePermissionsOf(const File& other);
  /// Gives it those permissions, as the system's mode bits for the owner, the group and others.
  bool SetPermissions(uint32_t permissions);
  /// Claims the file until it is closed; false when another `File`, in any process, has done so.
  bool TryLock();
  /// The same, waiting while another holds it for a moment, as a cleaner that looks at it does.
  bool Lock();
  /// False when the system reports only now that a write failed.
  bool Close();

 private:
  std::optional<size_t> ReadFrom(std::optional<uint64_t> offset, MutableByteSpan buffer) const;
  bool WriteTo(std::optional<uint64_t> offset, ByteSpan bytes);

  int descriptor_ = -1;
  FileStatus status_ = FileStatus::kFailed;
  std::string path_;
};

/// Closes the file on a thread of its own, which the caller does not wait for: a disk that has stopped answering
/// may hold a close for as long as it does not answer. Only in code that stays loaded (see `Thread::StopWithin`).
/// A file that no thread can be made for is closed here.
void CloseApart(File file);

/// What `path` names now, through every link; nothing when there is nothing, or it cannot be asked.
std::optional<FileIdentity> IdentityOf(const NativePath& path);

/// Nothing when the file cannot be read or is larger than `most_bytes`.
std::optional<Bytes> ReadWholeFile(const NativePath& path, size_t most_bytes);

/// How old a temporary file that no writer holds must be, by the disk's clock, before a later save deletes it: a
/// writer takes its hold only after it has made the file.
inline constexpr std::chrono::seconds kLeftTemporaryAge{60};

/// Writes a temporary file, whose name begins with a dot, flushes it to the disk and renames it, so that a crash,
/// of the process or of the system, leaves the old content or the new. A plain file that has the name keeps its
/// permissions, which the temporary file has before anything is written into it. Answers `kNotFound` when the file
/// cannot be made at all and `kFailed` when it cannot be written.
FileStatus ReplaceFile(const NativePath& path, ByteSpan content);

/// A file that is written under a temporary name beside its own, as `ReplaceFile` writes, and takes its name only
/// when it is published: until then nothing of that name is made, and a file of that name stays as it was. A plain
/// file that has the name when this is made is written in place once published, so that it keeps its permissions,
/// owner and links: the temporary file's content is copied into it, and later writes go to it. One that is not
/// published is deleted, on every path. The temporary file that a killed process leaves is deleted by a later
/// `ReplaceFile` or `Publish` in that folder, once no writer holds it and it is `kLeftTemporaryAge` old; its writer
/// holds it (`Hold`) until it has its name, also against processes that cannot see this one, as on another machine
/// that shares the folder. For a name that `IsReplaceable`.
class StagedFile {
 public:
  StagedFile() = default;
  /// Makes the temporary file, and opens a plain file that has the name; empty when either cannot be done.
  explicit StagedFile(const NativePath& path);
  StagedFile(StagedFile&& other) noexcept = default;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile() { Close(); }

  explicit operator bool() const { return static_cast<bool>(file_); }
  /// Where the content is, until the file is published.
  const std::string& Temporary() const { return temporary_; }
  /// Holds the temporary file against the saves of other processes, which delete one that no writer holds once
  /// it is `kLeftTemporaryAge` old: so within that time of its making, as when its writer begins. It may ask the
  /// disk.
  void Hold();
  /// Into the temporary file until the file is published, and then into the file of the name.
  [[nodiscard]] bool WriteAt(uint64_t offset, ByteSpan bytes) { return file_.WriteAt(offset, bytes); }
  /// Flushes what was written to the disk, so that a system that goes down leaves no name without it, and gives the
  /// file its name: into the file that had it when this was made, and otherwise to a name that is still free,
  /// leaving alone a file that has come since, and failing. True again once published.
  bool Publish();
  /// Deletes the temporary file of one that was not published. False when the system reports only now that a
  /// write failed.
  bool Close();

 private:
  bool PublishInPlace(const FileIdentity& there);

  std::string path_;
  std::string temporary_;
  bool published_ = false;
  File file_;   // The temporary file until the file is published; then the file of the name.
  File named_;  // The plain file that had the name, until the file is published.
};

/// Stands in for a disk that fills up or fails.
class DiskFaults {
 public:
  virtual ~DiskFaults() = default;
  /// How many of `size` bytes get into the file before the write fails.
  virtual size_t WritableBytes(const std::string& /*path*/, size_t size) { return size; }
  /// Nothing leaves the answer to the system.
  virtual std::optional<uint64_t> FreeSpace() { return std::nullopt; }
  /// Called before the system is asked about `path` (whether it is there, or a folder), to make it as a folder, to
  /// open it or to close it, so that a test may hold the call there as a disk that has stopped answering would.
  virtual void Reach(const std::string& /*path*/) {}
};

/// Where the faults may hold the calls about `path`.
void ReachDisk(const NativePath& path);

/// Null ends the faults.
void SetDiskFaults(std::shared_ptr<DiskFaults> faults);

/// What a failed system call's `errno` means.
FileStatus FileStatusOf(int error);

}  // namespace zvmp::platform
