// The tags of a media file as texts and picture files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "zvmp/modules/engine_metadata.h"

namespace zvmp {

/// The code pages that a text may be in. Values below `kFitsGb2312` are no hint.
using CodePageMask = uint32_t;
inline constexpr CodePageMask kFitsSystem = 1;
inline constexpr CodePageMask kFitsGb2312 = 2;
inline constexpr CodePageMask kFitsBig5 = 4;
inline constexpr CodePageMask kFitsGbk = 8;

/// The code pages in which every pair of bytes, taken at even offsets, is a character. `kFitsSystem` is always
/// among them, except that an empty text gives 0.
CodePageMask GuessCodePages(ByteSpan text);

/// Gives a file's tag of a type, or null.
using MetadataLookup = std::function<const EngineMetadataItem*(uint32_t type)>;

/// The code pages that all of a file's texts fit, as the hint for each of them.
CodePageMask GetEngineMetadata(const MetadataLookup& lookup);

/// Nothing for a missing or empty item, or one that is no text or number.
std::optional<std::u16string> DecodeMetadataText(const EngineMetadataItem* item, CodePageMask hint);

/// `kBmp` also stands for a picture of unknown type.
enum class PictureType : uint32_t { kBmp = 0, kJpeg = 1, kPng = 2, kGif = 3 };

struct MetadataPicture {
  PictureType type = PictureType::kBmp;
  std::u16string path;  ///< Empty unless the file was written.
  Bytes data;
};

/// Copies the picture and, with a folder, writes it there under a name made from the tick count.
MetadataPicture SaveMetadataPicture(const EngineMetadataItem& item, std::optional<std::u16string_view> folder);

/// A locator text that names a picture by its address in memory.
std::u16string BuildMetadataPictureLocator(PictureType type, ByteSpan data);

}  // namespace zvmp
