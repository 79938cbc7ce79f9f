// What the name and the type of a delivered object say about it.
#pragma once

#include "esg/flute/fdt.h"

namespace zvmp::esg {

/// The name under which an object is kept in its session's folder; nothing when no file can have it.
std::optional<std::string> BuildObjectFileName(const FdtFileRecord& file);

enum class BootstrapKind { kAccessDescriptor, kProviderDiscovery };

struct BootstrapObject {
  BootstrapKind kind;
  /// In the bootstrap folder.
  std::string file_name;
};

/// Nothing for a file that looks like neither bootstrap object.
std::optional<BootstrapObject> AsBootstrapObject(const FdtFileRecord& file);

bool IsContainerName(std::string_view name);
bool IsInitContainerName(std::string_view name);
/// The name ends like an archive that we cannot unpack.
bool IsForeignArchiveName(std::string_view name);

}  // namespace zvmp::esg
