// The tags and the cover picture of the open file, kept for as long as the host may point into them.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "framework/metadata.h"
#include "player/engine.h"
#include "zvmp/player_settings.h"

namespace zvmp {

class MediaTags {
 public:
  explicit MediaTags(const Engine& engine) : engine_(engine) {}

  /// With a folder, the picture is written there once. E_FAIL when the engine cannot read the file.
  HRESULT ReadMetadata(const std::u16string& file, std::u16string_view picture_folder, MediaMetadata* out);
  /// E_FAIL also when the file has no picture.
  HRESULT ReadMetadataPicture(const std::u16string& file, MediaPicture* out);
  void Clear();

 private:
  const MediaPicture* KeepPicture(const EngineMetadataItem& item, std::u16string_view folder);
  MediaPicture Describe(const char16_t* path) const;

  const Engine& engine_;
  std::mutex mutex_;
  std::array<std::optional<std::u16string>, 6> texts_;
  std::optional<MetadataPicture> picture_;
  std::u16string picture_locator_;
  MediaPicture picture_record_;
};

}  // namespace zvmp
