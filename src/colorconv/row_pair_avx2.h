// The row pair conversion of row_pair.h for AVX2, in intrinsics.
#pragma once

#include "colorconv/row_pair.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zvmp::colorconv {

// GCC 12 narrows the plain loop's pixels without saturating packs, which leaves its AVX2 build too slow. These do
// the very arithmetic of `Gain` and `ChannelTerm` on sixteen chroma pairs at a time.
namespace avx2 {

using enum PixelFormat;

using Lanes = __m256i;  // Sixteen 16-bit lanes, one for each chroma pair.

constexpr ptrdiff_t kPairsPerStep = 16;

[[gnu::target("avx2")]] inline Lanes Splat(int16_t value) { return _mm256_set1_epi16(value); }

// Gain::Round takes the fraction's product to the nearest integer, halves up, by way of twice its value; the
// rounding multiplication gives the same in one step.
[[gnu::target("avx2")]] inline Lanes Round(Gain gain, Lanes distance) {
  return _mm256_add_epi16(_mm256_mullo_epi16(distance, Splat(gain.whole)),
                          _mm256_mulhrs_epi16(distance, Splat(gain.fraction)));
}

// A comparison gives -1 for true, so that subtracting it adds one.
[[gnu::target("avx2")]] inline Lanes IsPositive(Lanes distance) { return _mm256_cmpgt_epi16(distance, Splat(0)); }

[[gnu::target("avx2")]] inline Lanes Term(Gain gain, Lanes distance) {
  const Lanes one_more = gain.whole < 0 ? IsPositive(distance) : _mm256_cmpgt_epi16(Splat(0), distance);
  return _mm256_sub_epi16(Round(gain, distance), one_more);
}

class ChannelTerms {
 public:
  [[gnu::target("avx2")]] ChannelTerms(Lanes halved, Lanes low_bits)
      : levels_(_mm256_srai_epi16(halved, kTermBits - 1)),
        rest_(_mm256_sub_epi16(_mm256_and_si256(_mm256_add_epi16(halved, halved), Splat(kRestMask)), low_bits)) {}

  [[gnu::target("avx2")]] Lanes With(Lanes luma) const {
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(luma, rest_), kTermBits), levels_);
  }

 private:
  Lanes levels_;
  Lanes rest_;
};

// The saturating pack puts eight even and then eight odd pixels in each half; this restores their order.
[[gnu::target("avx2")]] inline Lanes PackChannel(Lanes even, Lanes odd) {
  const Lanes interleave =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
  return _mm256_shuffle_epi8(_mm256_packus_epi16(even, odd), interleave);
}

struct RowChroma {
  ChannelTerms red, green, blue;
};

[[gnu::target("avx2")]] inline Lanes Luma(Lanes sample) {
  return Round(Gain(kLumaGain), _mm256_subs_epu16(sample, Splat(kLumaBlack)));
}

// The three channels of 32 pixels, as bytes: pixels 0-15 in the lower half, 16-31 in the upper.
struct Channels {
  Lanes red, green, blue;
};

[[gnu::target("avx2")]] inline Channels ConvertPixels(const RowChroma& chroma, const uint8_t* luma_in) {
  const Lanes samples = _mm256_loadu_si256(reinterpret_cast<const Lanes*>(luma_in));
  const Lanes even = Luma(_mm256_and_si256(samples, Splat(0xFF))), odd = Luma(_mm256_srli_epi16(samples, 8));
  return {PackChannel(chroma.red.With(even), chroma.red.With(odd)),
          PackChannel(chroma.green.With(even), chroma.green.With(odd)),
          PackChannel(chroma.blue.With(even), chroma.blue.With(odd))};
}

constexpr int kLowHalves = 0x20, kHighHalves = 0x31;

// The bits of one channel's byte that are kept where they are, with the shift of 16-bit lanes that moves them.
[[gnu::target("avx2")]] inline Lanes ByteBits(Lanes bytes, int shift, uint8_t kept) {
  const Lanes moved = shift > 0 ? _mm256_slli_epi16(bytes, shift) : _mm256_srli_epi16(bytes, -shift);
  return _mm256_and_si256(moved, _mm256_set1_epi8(char(kept)));
}

template <PixelFormat kOutput>
[[gnu::target("avx2")]] inline void StorePixels(const Channels& in, uint8_t* out, Lanes fill) {
  Lanes* const pixels = reinterpret_cast<Lanes*>(out);
  if constexpr (kOutput == kRgb565) {
    // As StorePixel has it, a byte at a time: the high byte holds the top bits of red and green, the low byte the
    // rest of green and the top of blue.
    const Lanes high_bytes = _mm256_or_si256(ByteBits(in.red, 0, 0xF8), ByteBits(in.green, -5, 0x07));
    const Lanes low_bytes = _mm256_or_si256(ByteBits(in.green, 3, 0xE0), ByteBits(in.blue, -3, 0x1F));
    // Pixels 0-7 | 16-23, then 8-15 | 24-31.
    const Lanes low = _mm256_unpacklo_epi8(low_bytes, high_bytes),
                high = _mm256_unpackhi_epi8(low_bytes, high_bytes);
    _mm256_storeu_si256(pixels, _mm256_permute2x128_si256(low, high, kLowHalves));
    _mm256_storeu_si256(pixels + 1, _mm256_permute2x128_si256(low, high, kHighHalves));
  } else {
    static_assert(kOutput == kBgrx32);
    // Pixels 0-7 | 16-23, then 8-15 | 24-31, as blue and green, and as red and fill.
    const Lanes low_bg = _mm256_unpacklo_epi8(in.blue, in.green), high_bg = _mm256_unpackhi_epi8(in.blue, in.green);
    const Lanes low_rx = _mm256_unpacklo_epi8(in.red, fill), high_rx = _mm256_unpackhi_epi8(in.red, fill);
    // Four pixels in each half: 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
    const Lanes quads[] = {_mm256_unpacklo_epi16(low_bg, low_rx), _mm256_unpackhi_epi16(low_bg, low_rx),
                           _mm256_unpacklo_epi16(high_bg, high_rx), _mm256_unpackhi_epi16(high_bg, high_rx)};
    // Each half goes to memory as it is, which costs no more stores than whole vectors, and no shuffles.
    __m128i* const quarters = reinterpret_cast<__m128i*>(out);
    for (int i = 0; i < 4; ++i) {
      _mm_storeu_si128(quarters + i, _mm256_castsi256_si128(quads[i]));
      _mm_storeu_si128(quarters + 4 + i, _mm256_extracti128_si256(quads[i], 1));
    }
  }
}

[[gnu::target("avx2")]] inline Lanes Distance(const uint8_t* chroma) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma));
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(bytes), Splat(kChromaZero));
}

// As ConvertRowPair, which takes the pairs left over.
template <PixelFormat kOutput>
[[gnu::target("avx2")]] void ConvertRowPair(const uint8_t* upper, const uint8_t* lower, const uint8_t* u,
                                            const uint8_t* v, uint8_t* upper_out, uint8_t* lower_out,
                                            ptrdiff_t pairs, uint8_t fill) {
  constexpr int kPixelBytes = kOutput == kRgb565 ? 2 : 4;
  const Lanes fill_bytes = _mm256_set1_epi8(char(fill));
  ptrdiff_t i = 0;
  for (; i + kPairsPerStep <= pairs; i += kPairsPerStep) {
    const Lanes du = Distance(u + i), dv = Distance(v + i);
    const RowChroma chroma{
        .red = {Term(Gain(kRedFromV), dv), IsPositive(dv)},
        .green = {_mm256_add_epi16(Term(Gain(kGreenFromV), dv), Term(Gain(kGreenFromU), du)), Splat(0)},
        .blue = {Term(Gain(kBlueFromU), du), IsPositive(du)}};
    StorePixels<kOutput>(ConvertPixels(chroma, upper + 2 * i), upper_out + 2 * kPixelBytes * i, fill_bytes);
    StorePixels<kOutput>(ConvertPixels(chroma, lower + 2 * i), lower_out + 2 * kPixelBytes * i, fill_bytes);
  }
  colorconv::ConvertRowPair<Pixels<kOutput>>(upper + 2 * i, lower + 2 * i, u + i, v + i,
                                             upper_out + 2 * kPixelBytes * i, lower_out + 2 * kPixelBytes * i,
                                             pairs - i, fill);
}

}  // namespace avx2

/// The fastest row pair conversion in the AVX2 build.
template <PixelFormat kOutput>
inline constexpr RowPairKernel kAvx2RowPair = avx2::ConvertRowPair<kOutput>;

}  // namespace zvmp::colorconv

#else

namespace zvmp::colorconv {

template <PixelFormat kOutput>
inline constexpr RowPairKernel kAvx2RowPair = ConvertRowPair<Pixels<kOutput>>;

}  // namespace zvmp::colorconv

#endif
