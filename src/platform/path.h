// Paths. A host may name a folder with '\' or '/', and its text is kept as it gave it until a file is opened, where
// either is '/'. What the library adds to a path, a separator or a folder of its own, is what the system reads, so
// that every path that it hands back names the file as it is found.
#pragma once

#include <algorithm>
#include <concepts>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace zvmp {

inline constexpr std::u16string_view kPathSeparators = u"\\/";
/// The separator that the library puts between a folder and a name.
inline constexpr char16_t kAddedSeparator = u'/';

constexpr bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

/// Up to and including the last separator; empty when there is none.
inline std::u16string_view FolderOf(std::u16string_view path) {
  return path.substr(0, path.find_last_of(kPathSeparators) + 1);
}

/// What follows the last separator.
inline std::u16string_view FileNameOf(std::u16string_view path) { return path.substr(FolderOf(path).size()); }

/// The folder, ready for a name to be appended. An empty one, the current folder, stays empty.
inline std::u16string WithSeparator(std::u16string_view folder) {
  std::u16string complete(folder);
  if (!folder.empty() && !IsPathSeparator(folder.back())) complete += kAddedSeparator;
  return complete;
}

/// The folder `name` inside `folder`, ready for a name to be appended.
inline std::u16string SubFolder(std::u16string_view folder, std::u16string_view name) {
  return (WithSeparator(folder) += name) += kAddedSeparator;
}

namespace platform {

/// A path as the system takes it: UTF-8, with '/'. Every file call takes one, so a UTF-16 or UTF-8 text can be
/// passed.
class NativePath {
 public:
  template <std::convertible_to<std::string_view> T>
  NativePath(const T& utf8) : text_(std::string_view(utf8)) {
    std::ranges::replace(text_, '\\', '/');
  }
  template <std::convertible_to<std::u16string_view> T>
  NativePath(const T& path) : NativePath(ToUtf8(path)) {}

  const std::string& Text() const { return text_; }
  const char* CStr() const { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace platform
}  // namespace zvmp
