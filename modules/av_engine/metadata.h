#pragma once

#include <map>
#include <memory>

#include "platform/bytes.h"
#include "zvmp/modules/engine.h"

namespace zvmp::av {

/// The tags and the cover of a file.
class Metadata {
 public:
  /// Null when the file is no media.
  static std::unique_ptr<Metadata> Read(std::u16string_view file);

  const EngineMetadataItem* Find(MetadataType type) const;

 private:
  struct Entry {
    Bytes value;
    EngineMetadataItem item;
  };

  void Add(MetadataType type, MetadataKind kind, ByteSpan value);

  std::map<MetadataType, Entry> entries_;
};

}  // namespace zvmp::av
