// A video frame that outlives the engine's callback, and its bitmap file.
#pragma once

#include <array>
#include <optional>

#include "platform/bytes.h"
#include "zvmp/modules/engine.h"

namespace zvmp {

/// Planar 4:2:0 without padding; chroma sizes round up.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<Bytes, 3> planes;
};

/// Nothing for a layout that is not known, or planes that cannot hold the picture.
std::optional<Picture> CopyPicture(const EngineVideoFrame& frame);
/// The same into a picture whose room is used again; false as nothing above, and the picture is then not whole.
bool CopyPictureInto(const EngineVideoFrame& frame, Picture& picture);
/// A frame as the engine gives it, that shows the picture for as long as that lives unchanged.
EngineVideoFrame FrameOf(const Picture& picture);

/// A whole BMP file: RGB565, top row first.
std::optional<Bytes> EncodeBitmap(const Picture& picture);

}  // namespace zvmp
