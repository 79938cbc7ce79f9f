// The kernels: each converts one whole frame. All write through the rotation steps unless they say otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "colorconv/planes.h"
#include "colorconv/sampling.h"

namespace zvmp::colorconv {

/// A pixel of the line buffers: red (6 bits) from bit 21, green (6 bits) from bit 10, blue (5 bits) from bit 0. The
/// gaps let one multiplication weigh all three channels.
using WideRgb = uint32_t;

/// How many lines of the source's width the scalers may use.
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
  std::span<WideRgb> line_buffers;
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
template <PixelFormat kOutput>
void ScaleYuv420(const Conversion& job);
void ScaleYuv422ToRgb565(const Conversion& job);
template <PixelFormat kOutput>
void ScaleYuv444(const Conversion& job);
template <PixelFormat kInput, PixelFormat kOutput>
void ScaleRgb(const Conversion& job);

// line_cache.cpp: rows of 4:2:0 are converted once, then blended and stretched as `WideRgb`.
template <PixelFormat kOutput>
void StretchLines(const Conversion& job);
/// The 32-bit kernel of the fixed ratios, in which blending adds no bits to blue.
void ExpandLinesToBgrx32(const Conversion& job);

// vector_kernels.cpp: the conversions that playback uses. Upright and at equal size only.
struct VectorKernels {
  const char* name;  ///< Of the instructions that the build needs.
  Kernel yuv420_to_rgb565;
  Kernel yuv420_to_bgrx32;
  Kernel nv12_to_yuv420;
};
/// The builds of them that this processor can run, from the narrowest vectors up. All give the same output.
std::span<const VectorKernels> RunnableVectorKernels();
inline const VectorKernels& FastestVectorKernels() { return RunnableVectorKernels().back(); }
/// For the benchmarks: from now on, the builds after the first `count` count as unrunnable, as on an older
/// processor.
void LimitVectorKernels(size_t count);

}  // namespace zvmp::colorconv
