// The kernels: each converts one whole frame. All write through the rotation steps unless they say otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "colorconv/planes.h"
#include "colorconv/sampling.h"

namespace zvmp::colorconv {

/// A pixel of the line buffers: red (6 bits) from bit 21, green (6 bits) from bit 10, blue (5 bits) from bit 0. The
/// gaps let one multiplication weigh all three channels.
using WideRgb = uint32_t;

/// How many lines of the source's width the line cache uses.
inline constexpr int kLineBufferCount = 4;

struct Conversion {
  SourceFrame source;
  Size size;  ///< Of the source.
  RotationStepBlock destination;
  uint8_t fill = 0;
  uint32_t color_key = 0;
  // For the scalers only.
  std::span<const Tap> columns;
  std::span<const Tap> rows;
  std::span<uint8_t> work;  ///< `ScalerWorkBytes` long.
};

/// Hands out consecutive pieces of a kernel's work memory.
class WorkArea {
 public:
  explicit WorkArea(std::span<uint8_t> bytes) : bytes_(bytes) {}

  template <typename Element>
  Element* Take(size_t count) {
    constexpr size_t kPieceAlignment = 64;  // Whole cache lines, so that vectors of any build align.
    const size_t bytes = (count * sizeof(Element) + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
    Element* piece = reinterpret_cast<Element*>(bytes_.first(bytes).data());
    bytes_ = bytes_.subspan(bytes);
    return piece;
  }

 private:
  std::span<uint8_t> bytes_;
};

using Kernel = void (*)(const Conversion&);

// equal_size.cpp: the picture keeps the source's size.
template <PixelFormat kInput, PixelFormat kOutput>
void YuvToRgb(const Conversion& job);
template <PixelFormat kInput>
void RgbToYuv420(const Conversion& job);
void Rgb565ToBgrx32(const Conversion& job);
void CopyYuv420(const Conversion& job);
/// Upright only.
void Yuv420ToNv12(const Conversion& job);
/// Upright only.
template <PixelFormat kOutput>
void Yuv420ToPacked(const Conversion& job);

// bilinear.cpp: the source is sampled for each destination pixel, then converted.
void ScaleYuv422ToRgb565(const Conversion& job);
template <PixelFormat kOutput>
void ScaleYuv444(const Conversion& job);
template <PixelFormat kInput, PixelFormat kOutput>
void ScaleRgb(const Conversion& job);

// The vector builds. A kernel that has them is compiled once for each instruction set, from the narrowest vectors
// up, and all builds give the same output.
#if defined(__x86_64__)
inline constexpr const char* kVectorBuildNames[] = {"baseline", "AVX2", "AVX-512"};
#else
inline constexpr const char* kVectorBuildNames[] = {"baseline"};
#endif
inline constexpr size_t kVectorBuildCount = std::size(kVectorBuildNames);
using KernelBuilds = std::array<Kernel, kVectorBuildCount>;

/// How many of the builds this processor can run.
size_t RunnableVectorBuilds();
/// For the benchmarks and tests: from now on, the builds after the first `count` count as unrunnable, as on an
/// older processor.
void LimitVectorBuilds(size_t count);
inline Kernel Fastest(const KernelBuilds& builds) { return builds[RunnableVectorBuilds() - 1]; }

// vector_kernels.cpp: the conversions that playback uses. Upright and at equal size only.
template <PixelFormat kOutput>
const KernelBuilds& Yuv420ToRgbBuilds();
const KernelBuilds& Nv12ToYuv420Builds();

// bilinear.cpp: each destination row is blended from two source rows, then sampled along the row.
template <PixelFormat kOutput>
const KernelBuilds& ScaleYuv420Builds();

// line_cache.cpp: rows of 4:2:0 are converted once, then blended and stretched as `WideRgb`.
template <PixelFormat kOutput>
const KernelBuilds& StretchLinesBuilds();
/// The 32-bit kernel of the fixed ratios, in which blending adds no bits to blue.
const KernelBuilds& ExpandLinesToBgrx32Builds();

/// The work memory that is enough for every scaler: the line cache's lines of the source's width, and for each
/// destination column its tap, two rows of pixels in each of the layouts a row goes through, the chroma gather's
/// pattern and, when shrinking, the luma shuffles' (up to 31 bytes in the bilinear kernel). A picture many times
/// wider than its source takes nearly all of it per column.
inline size_t ScalerWorkBytes(Size source, Size destination) {
  constexpr size_t kBytesPerDestinationColumn = 32;
  constexpr size_t kPieces = 12;  // At most, each rounded up to whole cache lines.
  return kLineBufferCount * (size_t(source.width) + 1) * sizeof(WideRgb) +
         kBytesPerDestinationColumn * size_t(destination.width) + kPieces * 64;
}

}  // namespace zvmp::colorconv
