// The tags of a media file, as the audio/video engine module hands them out.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

/// The engine's file, in the module folder.
inline constexpr char16_t kEngineModuleName[] = u"ZvAVPlayer.dll";

enum class MetadataKind : uint32_t {
  kInteger = 1,    ///< One 32-bit integer.
  kMultiByte = 2,  ///< Text in an unknown code page.
  kUtf8 = 3,
  kUtf16 = 4,  ///< Little-endian.
  kMacRoman = 5,
  kJpeg = 6,
  kPng = 7,
};

/// One tag. It belongs to the engine and lives until its metadata handle is released.
struct EngineMetadataItem {
  uint32_t reserved = 0;
  MetadataKind kind = {};
  const void* data = nullptr;
  uint32_t length = 0;  ///< In bytes.
};
ZVMP_ASSERT_SIZE_32(EngineMetadataItem, 16);

}  // namespace zvmp
