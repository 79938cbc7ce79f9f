// Frames for the converter's tests, and the colour arithmetic written out plainly.
#pragma once

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "colorconv/color_converter.h"
#include "colorconv/planes.h"

namespace zvmp::colorconv {

using Samples = std::vector<int>;

/// Every plane has a stride of its own, starts at an odd address and ends with its allocation, so that the address
/// sanitizer sees any overrun.
class Picture {
 public:
  static constexpr uint8_t kGuard = 0xA5;

  Picture(PixelFormat format, Size size) : layout_(LayoutOf(format)), size_(size) {
    for (int i = 0; i < std::ssize(layout_); ++i) {
      const int row = Elements(i).width * layout_[i].bytes;
      strides[i] = row + 1 + 2 * i;
      bytes_[i].assign(1 + strides[i] * (Elements(i).height - 1) + row, kGuard);
    }
  }

  static Picture Random(PixelFormat format, Size size) {
    Picture picture(format, size);
    std::minstd_rand random;
    for (auto& plane : picture.bytes_) std::ranges::generate(plane, [&] { return uint8_t(random() >> 8); });
    return picture;
  }

  int plane_count() const { return int(layout_.size()); }
  Size Elements(int plane) const { return layout_[plane].Elements(size_); }

  /// The bytes of one element, as a little-endian number.
  uint32_t Get(int plane, int x, int y) const {
    uint32_t value = 0;
    std::memcpy(&value, &bytes_[plane][Offset(plane, x, y)], layout_[plane].bytes);
    return value;
  }
  /// Sets every element of a plane to `value(x, y)`.
  void Paint(int plane, auto value) {
    for (int y = 0; y < Elements(plane).height; ++y) {
      for (int x = 0; x < Elements(plane).width; ++x) {
        const uint32_t element = value(x, y);
        std::memcpy(&bytes_[plane][Offset(plane, x, y)], &element, layout_[plane].bytes);
      }
    }
  }
  void Fill(int plane, uint32_t value) {
    Paint(plane, [=](int, int) { return value; });
  }
  Samples Column(int plane, int x) const {
    Samples column;
    for (int y = 0; y < Elements(plane).height; ++y) column.push_back(Get(plane, x, y));
    return column;
  }

  /// Whether the elements are `value(x, y)` and the bytes between the rows untouched.
  testing::AssertionResult Holds(int plane, auto value) const {
    Picture expected = *this;
    std::ranges::fill(expected.bytes_[plane], kGuard);
    expected.Paint(plane, value);
    const auto [got, wanted] = std::ranges::mismatch(bytes_[plane], expected.bytes_[plane]);
    if (got == bytes_[plane].end()) return testing::AssertionSuccess();
    const auto at = got - bytes_[plane].begin() - 1;
    return testing::AssertionFailure() << "plane " << plane << ", row " << at / strides[plane] << ", byte "
                                       << at % strides[plane] << " is " << int(*got) << ", not " << int(*wanted);
  }

  /// FNV-1a over every byte of every plane, the gaps between rows included.
  uint64_t Digest() const {
    uint64_t digest = 0xCBF29CE484222325;
    for (const auto& plane : bytes_) {
      for (const uint8_t byte : plane) digest = (digest ^ byte) * 0x100000001B3;
    }
    return digest;
  }

  SourcePlanes source() const { return {Start(bytes_[0]), Start(bytes_[1]), Start(bytes_[2])}; }
  DestinationPlanes destination() { return {Start(bytes_[0]), Start(bytes_[1]), Start(bytes_[2])}; }

  Strides strides{};

 private:
  static auto Start(auto& bytes) -> decltype(bytes.data()) { return bytes.empty() ? nullptr : bytes.data() + 1; }
  int Offset(int plane, int x, int y) const { return 1 + y * strides[plane] + x * layout_[plane].bytes; }

  std::span<const PlaneLayout> layout_;
  Size size_;
  std::vector<uint8_t> bytes_[3];
};

inline constexpr uint32_t kFill = 0x80;

inline ColorConverterSettings Settings(uint32_t code, Size from, Size to, uint32_t rotation = 0,
                                       uint32_t scale_mode = 1) {
  return {0,
          ColorFormatCode{code},
          RotationMode{rotation},
          ScaleMode{scale_mode},
          from.width,
          from.height,
          to.width,
          to.height,
          0x1200 | kFill,
          0};
}

inline Picture Convert(const ColorConverterSettings& settings, const Picture& in, uint32_t deinterlace = 0) {
  Size size{settings.destination_width, settings.destination_height};
  if (settings.rotation == RotationMode{1} || settings.rotation == RotationMode{2})
    std::swap(size.width, size.height);
  Picture out(OutputOf(settings.format_code), size);
  ColorConverterHandle converter;
  EXPECT_EQ(CreateColorConverter(&converter, settings), S_OK);
  EXPECT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, out.destination(), out.strides,
                              {.deinterlace = DeinterlaceMode{deinterlace}}),
            S_OK);
  return out;
}

/// BT.601 with both of a chroma sample's terms in one 32-bit word, which is where the odd low bits come from.
class ReferenceChroma {
 public:
  ReferenceChroma(int u, int v) {
    const auto word = [](int d, double high, double low) {
      return Term(d * high) * 65536 + (Term(d * low) & 0xFFFF);
    };
    const int u_word = word(u - 128, 129.1027872, -25.0727424), v_word = word(v - 128, 102.1457376, -52.0299552);
    red_ = v_word >> 15;
    green_ = int16_t(u_word + v_word) * 2;
    blue_ = u_word >> 15;
  }

  static int Luma(int y) { return std::max(Term((y - 16) * 149.0410944), 0); }

  /// The top `bits` of each channel.
  int Red(int luma, int bits) const { return Channel(luma + red_, bits); }
  int Green(int luma, int bits) const { return Channel(luma + green_, bits); }
  int Blue(int luma, int bits) const { return Channel(luma + blue_, bits); }

  /// A pixel of output 3, 4 or 5.
  uint32_t Pixel(uint32_t output, int luma) const {
    if (output == 3) return Red(luma, 5) << 11 | Green(luma, 6) << 5 | Blue(luma, 5);
    return kFill << 24 | Red(luma, 8) << 16 | Green(luma, 8) << 8 | Blue(luma, 8);
  }

 private:
  static int Term(double product) { return int(product + 0.5); }
  static int Channel(int sum, int bits) { return (sum < 0 ? 0 : sum > 32767 ? 32767 : sum) >> (15 - bits); }

  int red_, green_, blue_;
};

inline uint32_t ReferencePixel(uint32_t code, int y, int u, int v) {
  return ReferenceChroma(u, v).Pixel(code & 0xFF, ReferenceChroma::Luma(y));
}

}  // namespace zvmp::colorconv
