// Folders and files for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace zvmp::test {

/// A new, empty folder that is removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  /// The folder as the library takes it: with a separator at its end.
  std::u16string Wide() const { return path_.u16string() + u'/'; }
  std::string Narrow() const { return path_.string() + '/'; }
  /// Every file below the folder, relative to it and sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

/// Empty when the file cannot be read.
Bytes ReadFile(const std::filesystem::path& path);
/// Makes the file's folders too.
void WriteFile(const std::filesystem::path& path, ByteSpan content);
void WriteFile(const std::filesystem::path& path, std::string_view content);

/// The folder of the test program, where the modules are built too.
std::filesystem::path BinFolder();

/// The off-air captures of tests/captures, or of ZVMP_CAPTURES where the build names another folder.
std::filesystem::path CapturePath(const std::string& name);

}  // namespace zvmp::test
