// What recordings and snapshots are called.
#pragma once

#include <string>

#include "zvmp/guide.h"

namespace zvmp {

inline constexpr char16_t kDefaultNamePrefix[] = u"MediaRecord";

/// The service's name, made fit for a file's; `kDefaultNamePrefix` when it has none.
std::u16string NamePrefixOf(ITVService& service, uint32_t source_type);

/// The folder, the prefix and "_2026_12_19_13_05_09_". The prefix is cut so that the name stays legal with `room`
/// more bytes after it; where the folder is too long that cannot help.
std::u16string DatedStem(std::u16string_view folder, std::u16string_view prefix, const SYSTEMTIME& time,
                         size_t room);

}  // namespace zvmp
