#include "framework/names.h"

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

bool CreateDirectoryPath(std::u16string_view path) {
  // The folder is most often there, or the one above it is, and then takes one call: on a share that answers
  // slowly, a call for each folder above it would spend on what is there the time that the caller has for the disk.
  if (const size_t last = path.find_last_of(kPathSeparators); last != path.npos && last >= RootLength(path)) {
    const platform::FileStatus status = platform::CreateFolder(path.substr(0, last + 1));
    if (status == platform::FileStatus::kOk || status == platform::FileStatus::kAlreadyExists) return true;
    if (status != platform::FileStatus::kNotFound) return false;
  }
  bool made_one = false;
  for (size_t end = RootLength(path); (end = path.find_first_of(kPathSeparators, end)) != path.npos;) {
    const platform::FileStatus status = platform::CreateFolder(path.substr(0, ++end));
    if (status != platform::FileStatus::kOk && status != platform::FileStatus::kAlreadyExists) return false;
    made_one = true;
  }
  return made_one;
}

std::u16string FormatComponentName(ComponentCategory category, uint32_t number) {
  const auto index = static_cast<size_t>(category);
  return Format(u"%ls NO%u", index < std::size(kCategoryNames) ? kCategoryNames[index] : u"Unknown", number);
}

}  // namespace zvmp
