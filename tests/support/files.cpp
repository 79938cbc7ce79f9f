/*
 * Gives tests a scratch folder that lasts as long as its object, reads and writes of whole files,
 * and the paths of the test program's folder and of captures.
 */
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zvmp::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = fs::temp_directory_path() / "zvmp-XXXXXX";
  // mkdtemp writes the name it chose over the X's in place, so `pattern` is a real folder only
  // after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Given an error code, remove_all does not throw on a file system error, which in a destructor
  // would end the program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(path_));
  }
  // Directory iteration has no set order, so only a sorted list can be compared.
  std::ranges::sort(names);
  return names;
}

Bytes ReadFile(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A size that cannot be had, as for a missing file, gives empty content.
  Bytes content(error ? 0 : static_cast<size_t>(size));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(content.data()), std::ssize(content));
  return content;
}

void WriteFile(const fs::path& path, ByteSpan content) { WriteFile(path, AsText(content)); }

void WriteFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  if (!(std::ofstream(path, std::ios::binary) << content))
    throw std::runtime_error("cannot write " + path.string());
}

fs::path BinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

fs::path CapturePath(const std::string& name) { return fs::path(ZVMP_CAPTURES) / name; }

}  // namespace zvmp::test
