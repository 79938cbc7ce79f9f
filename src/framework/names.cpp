#include "framework/names.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/format.h"

namespace zvmp {
namespace {

constexpr std::u16string_view kNotInFileNames = u"/\\|*?:\"<>. ";

// By category, from kOther on.
constexpr std::u16string_view kCategoryNames[] = {u"Other",   u"Video",       u"Audio", u"Text", u"Subtitle",
                                                  u"Caption", u"Superimpose", u"DSMCC", u"Data"};

/// The length of a leading "C:\" or "\\", which names no folder to make.
size_t RootLength(std::u16string_view path) {
  if (path.size() >= 3 && path[1] == u':' && IsPathSeparator(path[2])) return 3;
  return path.starts_with(u"\\\\") || path.starts_with(u"//") ? 2 : 0;
}

}  // namespace

std::u16string SanitizeFileName(std::u16string_view name) {
  std::u16string safe;
  for (const char16_t c : name) {
    if (c >= u' ') safe += kNotInFileNames.find(c) != kNotInFileNames.npos ? u'_' : c;
  }
  return safe;
}

// From the deepest folder up to the first that is there, and then down again: the folder is most often there, or
// the one above it is, and then takes one call. On a share that answers slowly, a call for each folder above it
// would spend on what is there the time that the caller has for the disk.
bool CreateDirectoryPath(std::u16string_view path) {
  using platform::FileStatus;
  const auto is_there = [](FileStatus status) {
    return status == FileStatus::kOk || status == FileStatus::kAlreadyExists;
  };
  const size_t root = RootLength(path);
  std::vector<std::u16string_view> missing;  // The deepest first.
  for (size_t end = path.find_last_of(kPathSeparators); end != path.npos && end >= root;
       end = end == 0 ? path.npos : path.find_last_of(kPathSeparators, end - 1)) {
    const std::u16string_view folder = path.substr(0, end + 1);
    const FileStatus status = platform::CreateFolder(folder);
    if (status == FileStatus::kNotFound) {
      missing.push_back(folder);
      continue;
    }
    return is_there(status) && std::all_of(missing.rbegin(), missing.rend(), [&](std::u16string_view below) {
             return is_there(platform::CreateFolder(below));
           });
  }
  return false;
}

std::u16string FormatComponentName(ComponentCategory category, uint32_t number) {
  const auto index = static_cast<size_t>(category);
  return Format(u"%ls NO%u", index < std::size(kCategoryNames) ? kCategoryNames[index] : u"Unknown", number);
}

}  // namespace zvmp
