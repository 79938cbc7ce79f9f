// Folders, and files by their names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zvmp::platform {

bool PathExists(const NativePath& path);
bool IsFolder(const NativePath& path);
/// Whether something that is no folder has the name (a file, a device, a FIFO), asking the disk once.
bool IsOtherThanFolder(const NativePath& path);

/// Makes one folder. `kAlreadyExists` means a folder; a file in the way is `kFailed`.
FileStatus CreateFolder(const NativePath& path);

/// Whether a file can be made in the folder: false for one on a read-only medium, or that the process may not
/// write. Makes a file, which it deletes, or one with no name where the file system can.
bool CanCreateFileIn(const NativePath& folder);

/// Whether nothing has that name, or a plain file, which a rename may replace: not a link, a FIFO, a device or a
/// folder.
bool IsReplaceable(const NativePath& path);

bool DeleteFile(const NativePath& path);
/// Deletes a folder with all that it holds, following no link.
bool DeleteTree(const NativePath& path);
/// Renames a file, replacing one that is there, or a folder.
bool MoveFile(const NativePath& from, const NativePath& to);
bool ClearReadOnly(const NativePath& path);

/// The bytes that may still be written to the disk of a folder.
std::optional<uint64_t> FreeDiskSpace(const NativePath& folder);

struct FolderEntry {
  std::u16string name;
  bool is_folder = false;
};

/// The entries whose names begin with `prefix`, whatever its letter case, sorted by name.
std::vector<FolderEntry> ListFolder(const NativePath& folder, std::u16string_view prefix = {});

}  // namespace zvmp::platform
