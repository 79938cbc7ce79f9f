// Files.
#pragma once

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
  /// Claims the file until it is closed; false when another `File`, in any process, has done so.
  bool TryLock();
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

/// Writes a temporary file, whose name begins with a dot, flushes it to the disk and renames it, so that a crash,
/// of the process or of the system, leaves the old content or the new. Answers `kNotFound` when the file cannot be
/// made at all and `kFailed` when it cannot be written.
FileStatus ReplaceFile(const NativePath& path, ByteSpan content);

/// A file that is written under a temporary name beside its own, as `ReplaceFile` writes, and takes its name only
/// when it is published: until then nothing of that name is made, and a file of that name stays as it was. One that
/// is not published is deleted, on every path; the temporary file that a killed process leaves is deleted by a
/// later `ReplaceFile` or `Publish` in that folder. For a name that `IsReplaceable`.
class StagedFile {
 public:
  StagedFile() = default;
  /// Makes the temporary file; empty when it cannot.
  explicit StagedFile(const NativePath& path);
  StagedFile(StagedFile&& other) noexcept = default;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile() { Discard(); }

  explicit operator bool() const { return static_cast<bool>(file_) || published_; }
  /// Where the content goes, through any descriptor, also after the file is published.
  const std::string& Temporary() const { return temporary_; }
  /// Flushes what was written to the disk, so that a system that goes down leaves no name without it, and gives the
  /// file its name: it replaces a file that had it when this was made, and otherwise leaves alone one that has come
  /// since and fails. True again once published.
  bool Publish();

 private:
  void Discard();

  std::string path_;
  std::string temporary_;
  bool replaces_ = false;
  bool published_ = false;
  File file_;  // Open until the file is published, to flush it.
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
