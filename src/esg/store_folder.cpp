/*
 * Maps broadcast names to paths below a folder, and reads and writes the files there. The methods
 * that take a name pass it to PathOf, which cleans it with SafeFileName and puts the folder in
 * front; a refused name ends the call before the file system is touched. A StoreFolder keeps just
 * its path and holds no file open between calls.
 */
#include "esg/store_folder.h"

#include "esg/ascii.h"
#include "esg/budget.h"
#include "esg/coding.h"
#include "platform/file_system.h"

namespace zvmp::esg {
namespace {

/// What file systems allow for one level.
constexpr size_t kMaxSegmentBytes = 255;

bool IsControl(char16_t c) { return c < u' ' || (c >= 0x7F && c <= 0x9F); }

// Folders are made only after the first attempt finds something missing. For "/a/b/c" the loop
// makes "/a" and "/a/b"; the search starts at 1 to pass over a leading slash. A folder that could
// not be made shows in the second attempt.
platform::File OpenWithFolders(const std::string& path, platform::File::Mode mode) {
  platform::File file(path, mode);
  if (file.Status() != platform::FileStatus::kNotFound) return file;
  for (size_t end = path.find('/', 1); end != path.npos; end = path.find('/', end + 1)) {
    platform::CreateFolder(path.substr(0, end));
  }
  return {path, mode};
}

}  // namespace

std::optional<std::string> SafeFileName(std::string_view name) {
  constexpr size_t kMostBytesPerCharacter = 3;
  // A UTF-16 unit stands for at most three bytes of UTF-8, so a name of more than 259 * 3 = 777
  // bytes cannot fit and need not be converted.
  if (name.size() > kMaxNameLength * kMostBytesPerCharacter) return std::nullopt;
  std::u16string wide = ToUtf16(name);
  if (wide.size() > kMaxNameLength) return std::nullopt;
  std::ranges::replace(wide, u'\\', u'/');
  std::ranges::replace_if(wide, IsControl, u'_');

  const std::string clean = ToUtf8(wide);
  std::string safe;
  for (std::string_view rest = clean;;) {
    // Asked before TakeField consumes the slash, so that "a/" still has an empty last segment to
    // refuse. "a/../b" becomes "a/_/b".
    const bool last = !Contains(rest, "/");
    const std::string_view segment = TakeField(rest, '/');
    if (segment.size() > kMaxSegmentBytes || (last && (segment.empty() || segment == "."))) return std::nullopt;
    safe += segment == ".." ? "_" : segment;
    if (last) return safe;
    safe += '/';
  }
}

std::optional<std::string> SafeFolderName(std::string_view name) {
  std::string level(name);
  std::ranges::replace_if(level, IsPathSeparator, '_');
  return SafeFileName(level);
}

std::string FileNameOfUri(std::string_view uri) {
  constexpr std::string_view kSchemeEnd = "://";
  if (const size_t end = uri.find(kSchemeEnd); end != uri.npos) uri.remove_prefix(end + kSchemeEnd.size());
  std::string name(uri);
  std::ranges::replace(name, ':', '_');
  return name;
}

StoreFolder::StoreFolder(std::u16string_view path) : path_(platform::NativePath(WithSeparator(path)).Text()) {}

StoreFolder StoreFolder::Subfolder(std::string_view name) const {
  StoreFolder folder;
  // A refused name leaves the new folder without a path; it does not fall back to this one.
  if (const auto path = PathOf(name)) folder.path_ = *path + '/';
  return folder;
}

bool StoreFolder::Write(std::string_view name, ByteSpan content) const {
  const auto path = PathOf(name);
  platform::File file = path ? OpenWithFolders(*path, platform::File::kCreate) : platform::File();
  if (!file) return false;
  if (file.Write(content) && file.Close()) return true;
  platform::DeleteFile(*path);
  return false;
}

// Unlike Write, a failure deletes nothing, since the content of earlier calls would go with it.
bool StoreFolder::Append(std::string_view name, ByteSpan content) const {
  const auto path = PathOf(name);
  platform::File file = path ? OpenWithFolders(*path, platform::File::kAppend) : platform::File();
  return file && file.Write(content) && file.Close();
}

bool StoreFolder::Has(std::string_view name) const {
  const auto path = PathOf(name);
  return path && platform::PathExists(*path);
}

std::optional<Bytes> StoreFolder::Read(std::string_view name, size_t limit) const {
  const auto path = PathOf(name);
  return path ? platform::ReadWholeFile(*path, limit) : std::nullopt;
}

std::optional<Bytes> StoreFolder::ReadUnpacked(std::string_view name) const {
  const std::optional<Bytes> file = Read(name, kMaxContainerBytes);
  return file ? Gunzip(*file, kMaxContainerBytes) : std::nullopt;
}

// The check for an empty path keeps a folder without one from resolving names against the working
// directory or the root.
std::optional<std::string> StoreFolder::PathOf(std::string_view name) const {
  const auto safe = path_.empty() ? std::nullopt : SafeFileName(name);
  return safe ? std::optional(path_ + *safe) : std::nullopt;
}

}  // namespace zvmp::esg
