// The guide's files. Only here does a name from the air become a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace zvmp::esg {

inline constexpr size_t kMaxNameLength = 259;

/// A broadcast name as a path that cannot leave the folder it is appended to: backslashes become slashes, and a
/// ".." segment and control characters become "_". Nothing for a name that no file can have: one that is too long,
/// or that ends like a folder.
std::optional<std::string> SafeFileName(std::string_view name);

/// The same for a name that must stay one level: its separators become "_" too.
std::optional<std::string> SafeFolderName(std::string_view name);

/// The name under which the object at a URI is kept: without its scheme, and with "_" for each colon.
std::string FileNameOfUri(std::string_view uri);

/// A folder whose files are named by a broadcast; every name goes through `SafeFileName`. One made without a path
/// holds nothing and takes nothing.
class StoreFolder {
 public:
  StoreFolder() = default;
  explicit StoreFolder(std::u16string_view path);

  StoreFolder Subfolder(std::string_view name) const;

  /// These make the folders they need. A file that `Write` could not write whole is not left behind.
  bool Write(std::string_view name, ByteSpan content) const;
  bool Append(std::string_view name, ByteSpan content) const;

  bool Has(std::string_view name) const;
  /// Nothing for a file of more than `limit` bytes.
  std::optional<Bytes> Read(std::string_view name, size_t limit) const;
  /// A delivered object, unpacked if it is gzip data.
  std::optional<Bytes> ReadUnpacked(std::string_view name) const;

 private:
  std::optional<std::string> PathOf(std::string_view name) const;

  /// Ends with a slash.
  std::string path_;
};

}  // namespace zvmp::esg
