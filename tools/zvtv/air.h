// Puts captures or the demo broadcast on the air for the file tuner. A host with a real tuner needs none of this.
#pragma once

#include "options.h"

namespace zvtv {

/// A new folder that is removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes the standard's demo broadcast into the folder, which it makes if need be, and answers the names of the
/// files. Its clock, and its guide, are those of now.
std::vector<std::string> WriteDemo(const Standard& standard, const std::filesystem::path& folder);

/// Throws, with the system's reason, unless the file can be read: the library only finds nothing in it.
void CheckReadable(const std::filesystem::path& file);

/// Call it before the library has threads, as it sets an environment variable. It may make `scratch`.
void GoOnAir(const Options& options, const std::filesystem::path& scratch);

}  // namespace zvtv
