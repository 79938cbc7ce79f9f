// Which files the writers of this process hold.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/path.h"

namespace zvmp::platform {

/// A writer's hold on a file, from before it opens the file until after it has closed it, so that no other writer
/// empties or writes that file meanwhile: one that a stop let go may still hold it for as long as its disk does not
/// answer. One claim at a time holds a file. Paths are compared as absolute paths without "." and repeated
/// separators. The child of a fork starts with no claims. Each copy of this layer, that of the library and that of
/// each module that links it, keeps its own set, so a module's writers hold files against each other only.
class FileClaim {
 public:
  FileClaim() = default;
  /// Waits up to `patience` for the file's holder to let go; empty when the time ran out first.
  FileClaim(const NativePath& path, Milliseconds patience);
  FileClaim(FileClaim&& other) noexcept : path_(std::exchange(other.path_, {})), process_(other.process_) {}
  FileClaim& operator=(FileClaim&& other) noexcept;
  ~FileClaim() { Release(); }

  explicit operator bool() const { return !path_.empty(); }
  void Release();

 private:
  std::string path_;
  pid_t process_ = 0;
};

}  // namespace zvmp::platform
