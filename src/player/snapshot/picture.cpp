/*
 * Copies a decoded video frame into tightly packed planar 4:2:0, and turns such a copy into an
 * RGB565 bitmap. CopyPictureInto bounds the size first and then fills the planes through
 * CopyPlane; interleaved chroma is split afterwards, so that FrameOf and EncodeBitmap meet a
 * single layout. Both rely on planes without padding, and EncodeBitmap on the size limit as well.
 */
#include "player/snapshot/picture.h"

#include <algorithm>

#include "colorconv/whole_frame.h"
#include "framework/byte_writer.h"

namespace zvmp {
namespace {

using colorconv::ColorFormatCode;

// Keeps every size within 31 bits.
constexpr uint32_t kLongestSide = 16384;

// 14 bytes of file header, 40 of info header and 12 of colour masks come before the pixels.
constexpr uint32_t kPixelsOffset = 66;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint16_t kBitsPerPixel = 16;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kRowAlignment = 4;
constexpr uint32_t kColorMasks[] = {0xF800, 0x07E0, 0x001F};

// Chroma rounds up: 5 luma samples go with 3 chroma samples, not 2.
uint32_t PlaneSide(uint32_t side, size_t plane) { return plane == 0 ? side : (side + 1) / 2; }

/// Into `copy`, whose room is kept; false when the frame has too little. A last chroma row or column that the
/// engine rounded away repeats its neighbour.
bool CopyPlane(const EngineVideoFrame& frame, size_t plane, Bytes& copy, uint32_t sample_size = 1) {
  const uint32_t row_size = PlaneSide(frame.width, plane) * sample_size;
  const uint32_t rows = PlaneSide(frame.heights[0], plane);
  // A stride that ends inside a sample counts only up to the last whole one: interleaved chroma
  // for 5 pixels needs 6 bytes, and a stride of 5 gives 4. The missing pair is within the slack,
  // and the last one is repeated for it.
  const uint32_t given_size = std::min(row_size, frame.strides[plane] / sample_size * sample_size);
  const uint32_t given_rows = std::min(rows, frame.heights[plane]);
  const uint32_t slack = plane == 0 ? 0 : 1;
  copy.clear();
  if (frame.planes[plane] == nullptr || given_size == 0 || given_rows == 0 ||
      given_size + slack * sample_size < row_size || given_rows + slack < rows) {
    return false;
  }

  copy.reserve(size_t{row_size} * rows);
  for (uint32_t row = 0; row < rows; ++row) {
    // With 3 chroma rows wanted and 2 given, row 2 reads row 1 again.
    const ByteSpan given(frame.planes[plane] + size_t{std::min(row, given_rows - 1)} * frame.strides[plane],
                         given_size);
    Append(copy, given);
    Append(copy, given.last(row_size - given_size));
  }
  return true;
}

Bytes BitmapHeader(uint32_t width, uint32_t height, uint32_t image_size) {
  ByteWriter header;
  header.Raw(AsBytes("BM")).U32Le(kPixelsOffset + image_size).U32Le(0).U32Le(kPixelsOffset);
  // A negative height puts the top row first. Resolutions and palette sizes are 0.
  header.U32Le(kInfoHeaderSize).U32Le(width).U32Le(0 - height).U16Le(1).U16Le(kBitsPerPixel);
  header.U32Le(kBitFields).U32Le(image_size).U32Le(0).U32Le(0).U32Le(0).U32Le(0);
  for (const uint32_t mask : kColorMasks) header.U32Le(mask);
  return header.Take();
}

}  // namespace

bool CopyPictureInto(const EngineVideoFrame& frame, Picture& picture) {
  picture.width = frame.width;
  picture.height = frame.heights[0];
  // Comes before any multiplication: 16384 x 16384 pixels of 2 bytes make 2^29, so the 32-bit
  // sizes in CopyPlane and EncodeBitmap cannot overflow. The new size is already stored, so a
  // refusal leaves it beside the old planes.
  if (picture.width > kLongestSide || picture.height > kLongestSide) return false;
  auto& [y, u, v] = picture.planes;
  if (frame.layout == FrameLayout::kYuv420) {
    return CopyPlane(frame, 0, y) && CopyPlane(frame, 1, u) && CopyPlane(frame, 2, v);
  }
  if (frame.layout != FrameLayout::kNv12 || !CopyPlane(frame, 0, y) || !CopyPlane(frame, 1, u, 2)) return false;
  // The pairs are parted in place: the blue ones to the front of the first buffer, the red ones to the second.
  v.resize(u.size() / 2);
  // Going upwards, slot i is written only once the pair at 2i and 2i + 1 has been read, so no
  // unread byte is lost. `u` is shortened last, as its tail holds pairs until then.
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = u[2 * i + 1];
    u[i] = u[2 * i];
  }
  u.resize(v.size());
  return !v.empty();
}

std::optional<Picture> CopyPicture(const EngineVideoFrame& frame) {
  Picture picture;
  if (!CopyPictureInto(frame, picture)) return std::nullopt;
  return picture;
}

EngineVideoFrame FrameOf(const Picture& picture) {
  const uint32_t chroma_width = PlaneSide(picture.width, 1);
  const uint32_t chroma_height = PlaneSide(picture.height, 1);
  return {.layout = FrameLayout::kYuv420,
          .width = picture.width,
          .heights = {picture.height, chroma_height, chroma_height},
          .strides = {picture.width, chroma_width, chroma_width},
          .planes = {picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data()}};
}

std::optional<Bytes> EncodeBitmap(const Picture& picture) {
  // Rows are padded to 4 bytes: 5 pixels take 10, and (10 + 3) / 4 * 4 gives 12.
  const uint32_t row_size = (picture.width * kBitsPerPixel / 8 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const uint32_t image_size = row_size * picture.height;
  Bytes file = BitmapHeader(picture.width, picture.height, image_size);
  file.resize(kPixelsOffset + image_size);

  const auto& [y, u, v] = picture.planes;
  const auto width = static_cast<int32_t>(picture.width);
  const auto chroma_width = static_cast<int32_t>(PlaneSide(picture.width, 1));
  if (Failed(colorconv::ConvertWholeFrame(ColorFormatCode::kYuv420ToRgb565, width,
                                          static_cast<int32_t>(picture.height), {y.data(), u.data(), v.data()},
                                          {width, chroma_width, chroma_width}, {file.data() + kPixelsOffset},
                                          {static_cast<int32_t>(row_size)}))) {
    return std::nullopt;
  }
  return file;
}

}  // namespace zvmp
