#include "colorconv/whole_frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "colorconv/dispatch.h"
#include "colorconv/planes.h"

namespace zvmp::colorconv {
namespace {

// A rectangle of the picture that starts on a block boundary.
struct Region {
  int left;
  int top;
  Size size;
};

struct Frames {
  SourcePlanes source;
  Strides source_strides;
  DestinationPlanes destination;
  Strides destination_strides;
};

ColorConverterSettings SettingsFor(ColorFormatCode code, Size size, uint8_t fill) {
  return {.format_code = code,
          .source_width = size.width,
          .source_height = size.height,
          .destination_width = size.width,
          .destination_height = size.height,
          .fill = fill};
}

// One region of a frame, padded to whole blocks.
class PaddedCopy {
 public:
  PaddedCopy(PixelFormat format, Region region)
      : layout_(LayoutOf(format)),
        region_(region),
        size_{RoundDownToBlock(region.size.width + kBlockSize - 1),
              RoundDownToBlock(region.size.height + kBlockSize - 1)} {
    for (size_t i = 0; i < layout_.size(); ++i) {
      const Size elements = layout_[i].Elements(size_);
      strides_[i] = elements.width * layout_[i].bytes;
      bytes_[i].resize(size_t(strides_[i]) * elements.height);
    }
  }

  Size size() const { return size_; }
  const Strides& strides() const { return strides_; }
  template <typename Planes>
  Planes planes() {
    return {bytes_[0].data(), bytes_[1].data(), bytes_[2].data()};
  }

  // The padding repeats the last column and row, as RGB input may take a block's chroma from it.
  void FillFrom(const SourcePlanes& planes, const Strides& strides) {
    for (size_t i = 0; i < layout_.size(); ++i) {
      const SourcePlane from = RegionOf(i, planes[i], strides[i]);
      const Size real = layout_[i].Elements(region_.size);
      const Size padded = layout_[i].Elements(size_);
      const int bytes = layout_[i].bytes;
      for (int y = 0; y < padded.height; ++y) {
        uint8_t* row = &bytes_[i][y * strides_[i]];
        std::memcpy(row, from.Row(std::min(y, real.height - 1)), real.width * bytes);
        for (int at = real.width * bytes; at < strides_[i]; ++at) row[at] = row[at - bytes];
      }
    }
  }

  void CropInto(const DestinationPlanes& planes, const Strides& strides) const {
    for (size_t i = 0; i < layout_.size(); ++i) {
      const Size real = layout_[i].Elements(region_.size);
      CopyPlane({bytes_[i].data(), 1, strides_[i]}, RegionOf(i, planes[i], strides[i]),
                {real.width * layout_[i].bytes, real.height});
    }
  }

 private:
  // The region in plane `i` of the frame, as rows of bytes.
  template <typename Byte>
  Plane<Byte> RegionOf(size_t i, Byte* start, int stride) const {
    const Size before = layout_[i].Elements({region_.left, region_.top});
    return {Plane<Byte>{start, layout_[i].bytes, stride}.At(before.width, before.height), 1, stride};
  }

  std::span<const PlaneLayout> layout_;
  Region region_;
  Size size_;
  Strides strides_{};
  std::array<std::vector<uint8_t>, 3> bytes_;
};

// A region at the ragged edge, converted through copies padded to whole blocks. Everything it needs is allocated
// when it is made, so that converting it cannot fail.
class EdgeConversion {
 public:
  EdgeConversion(ColorFormatCode code, uint8_t fill, Region region)
      : in_(InputOf(code), region), out_(OutputOf(code), region) {
    result_ = CreateColorConverter(&converter_, SettingsFor(code, in_.size(), fill));
  }

  HRESULT Prepared() const { return result_; }

  HRESULT Convert(const Frames& frames) {
    in_.FillFrom(frames.source, frames.source_strides);
    const HRESULT result = ConvertVideoFrame(converter_, in_.planes<SourcePlanes>(), in_.strides(),
                                             out_.planes<DestinationPlanes>(), out_.strides());
    if (Succeeded(result)) out_.CropInto(frames.destination, frames.destination_strides);
    return result;
  }

 private:
  PaddedCopy in_;
  PaddedCopy out_;
  ColorConverterHandle converter_;
  HRESULT result_;
};

}  // namespace

HRESULT ConvertWholeFrame(ColorFormatCode code, int32_t width, int32_t height, const SourcePlanes& source,
                          const Strides& source_strides, const DestinationPlanes& destination,
                          const Strides& destination_strides, uint8_t fill) try {
  if (!IsValidLength(width, 1) || !IsValidLength(height, 1)) return E_INVALIDARG;
  if (!PlanConversion(SettingsFor(code, {kBlockSize, kBlockSize}, fill))) return E_NOTIMPL;
  if (!HasPlanes(InputOf(code), source, source_strides) ||
      !HasPlanes(OutputOf(code), destination, destination_strides)) {
    return E_INVALIDARG;
  }

  const Frames frames{source, source_strides, destination, destination_strides};
  const Size blocks{RoundDownToBlock(width), RoundDownToBlock(height)};
  const Region right{blocks.width, 0, {width - blocks.width, blocks.height}};
  const Region bottom{0, blocks.height, {width, height - blocks.height}};
  const auto has_pixels = [](Size size) { return size.width > 0 && size.height > 0; };

  // Everything is made before anything is written, so that a failure leaves the destination as it was.
  ColorConverterHandle interior;
  if (has_pixels(blocks)) {
    if (const HRESULT result = CreateColorConverter(&interior, SettingsFor(code, blocks, fill)); Failed(result)) {
      return result;
    }
  }
  std::vector<EdgeConversion> edges;
  edges.reserve(2);
  for (const Region& edge : {right, bottom}) {
    if (!has_pixels(edge.size)) continue;
    if (const HRESULT result = edges.emplace_back(code, fill, edge).Prepared(); Failed(result)) return result;
  }

  HRESULT result =
      interior ? ConvertVideoFrame(interior, source, source_strides, destination, destination_strides) : S_OK;
  for (EdgeConversion& edge : edges) {
    if (Succeeded(result)) result = edge.Convert(frames);
  }
  return result;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace zvmp::colorconv
