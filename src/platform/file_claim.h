// Which files the writers of this process hold.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"

namespace zvmp::platform {

/// A writer's hold on a file, from before it opens the file until after it has closed it, so that no other writer
/// empties or writes that file meanwhile: one that a stop let go may still hold it for as long as its disk does not
/// answer. One claim at a time holds a file. Paths are compared as absolute paths without "." and repeated
/// separators; `HoldPlace` and `HoldOpened` hold the file under its other names too. The child of a fork starts
/// with no claims. Each copy of this layer, that of the library and that of each module that links it, keeps its
/// own set, so a module's writers hold files against each other only.
class FileClaim {
 public:
  FileClaim() = default;
  /// Holds the name. Waits up to `patience` for the file's holder to let go; empty when the time ran out first.
  FileClaim(const NativePath& path, Milliseconds patience);
  FileClaim(FileClaim&& other) noexcept
      : path_(std::exchange(other.path_, {})),
        places_(std::exchange(other.places_, {})),
        reached_(std::exchange(other.reached_, {})),
        follows_name_(std::exchange(other.follows_name_, false)),
        process_(other.process_) {}
  FileClaim& operator=(FileClaim&& other) noexcept;
  ~FileClaim() { Release(); }

  explicit operator bool() const { return !path_.empty(); }

  /// Before the file is opened, also holds the file that the name reaches now, through a symbolic or a hard link,
  /// and the name in its folder, reached through a link to the folder, for a file that is yet to be made, and so
  /// the name that a symbolic link at the name leads to, on whatever disk. Waits up as the constructor does; false
  /// when the time ran out first. It asks the disk: never on a thread that a disk which stops answering must not
  /// hold.
  bool HoldPlace(Milliseconds patience);
  /// Once the file is open, also holds what was opened, which another writer may have made or put at the name
  /// since `HoldPlace`. Waits in the same way.
  bool HoldOpened(const File& file, Milliseconds patience);
  /// For a file that another makes at the name, as a module that renames its own file to it: also holds, from now
  /// on, whatever the name reaches when a writer of a file on the disk where it is made asks (that of the folder of
  /// the name that its links lead to), also a file that has come since. After a `HoldPlace` that found that folder.
  void HoldWhatItsNameReaches();

  void Release();

  /// A file on the disk, or a name in a folder on the disk.
  struct Place {
    FileIdentity identity;
    std::string name;  // Empty for the file itself.

    auto operator<=>(const Place&) const = default;
  };

 private:
  bool Hold(std::vector<Place> wanted, Milliseconds patience);

  std::string path_;
  std::vector<Place> places_;
  std::string reached_;  // The name that the links of the name reach, once `HoldPlace` has looked.
  bool follows_name_ = false;
  pid_t process_ = 0;
};

}  // namespace zvmp::platform
