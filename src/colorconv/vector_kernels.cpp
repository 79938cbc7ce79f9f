// Plain loops that the compiler turns into vector code, and their AVX2 form in intrinsics. They reach the very
// values of color_tables.h by arithmetic alone, with every intermediate in 16 bits; the casts are what keeps the
// lanes that narrow.
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

// A gain as a whole number and a fraction of 2^15.
struct Gain {
  consteval Gain(double gain)
      : whole(int16_t(gain)), fraction(int16_t((gain - whole) * (1 << 15) + (gain < 0 ? -0.5 : 0.5))) {}

  // The nearest integer to the gain times `distance`, which is at most 255.
  int16_t Round(int16_t distance) const {
    const int16_t halves = int16_t(int16_t(4 * distance) * fraction >> 16);
    return int16_t(whole * distance + (int16_t(halves + 1) >> 1));
  }
  // As the tables have it: one more for a negative product.
  int16_t Term(int16_t distance) const {
    return int16_t(Round(distance) + (whole < 0 ? distance > 0 : distance < 0));
  }

  int16_t whole;
  int16_t fraction;
};

// What chroma adds to a channel takes 17 bits, so it is held as whole levels and a remainder of this many bits.
constexpr int kRestMask = (1 << kTermBits) - 1;

class ChannelTerm {
 public:
  ChannelTerm(int16_t halved, bool low_bit)
      : levels_(int16_t(halved >> (kTermBits - 1))), rest_(uint16_t((2 * halved & kRestMask) + low_bit)) {}

  uint16_t With(uint16_t luma) const {
    const int16_t level = int16_t((uint16_t(luma + rest_) >> kTermBits) + levels_);
    return uint16_t(std::min<int16_t>(std::max<int16_t>(level, 0), 255));
  }

 private:
  int16_t levels_;
  uint16_t rest_;
};

template <PixelFormat kOutput>
void ConvertRowPair(const uint8_t* __restrict upper, const uint8_t* __restrict lower, const uint8_t* __restrict u,
                    const uint8_t* __restrict v, uint8_t* __restrict upper_out, uint8_t* __restrict lower_out,
                    ptrdiff_t pairs, uint8_t fill) {
  constexpr int kPixelBytes = kOutput == kRgb565 ? 2 : 4;
  const uint16_t high_fill = uint16_t(fill << 8);
  for (ptrdiff_t i = 0; i < pairs; ++i) {
    const int16_t du = int16_t(u[i] - kChromaZero);
    const int16_t dv = int16_t(v[i] - kChromaZero);
    const ChannelTerm red(Gain(kRedFromV).Term(dv), dv > 0);
    const ChannelTerm green(int16_t(Gain(kGreenFromV).Term(dv) + Gain(kGreenFromU).Term(du)), false);
    const ChannelTerm blue(Gain(kBlueFromU).Term(du), du > 0);

    const auto store = [&](uint8_t* out, int16_t sample) {
      const uint16_t luma = uint16_t(Gain(kLumaGain).Round(std::max<int16_t>(int16_t(sample - kLumaBlack), 0)));
      const uint16_t r = red.With(luma), g = green.With(luma), b = blue.With(luma);
      if constexpr (kOutput == kRgb565) {
        StoreWord(out, uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3));
      } else {
        StoreWord(out, uint16_t(g << 8 | b));
        StoreWord(out + 2, uint16_t(high_fill | r));
      }
    };
    // Two luma samples read as one word stay in the lane of their chroma.
    const auto store_pair = [&](uint8_t* out, uint16_t samples) {
      store(out, int16_t(samples & 0xFF));
      store(out + kPixelBytes, int16_t(samples >> 8));
    };
    store_pair(upper_out + 2 * kPixelBytes * i, LoadWord(upper + 2 * i));
    store_pair(lower_out + 2 * kPixelBytes * i, LoadWord(lower + 2 * i));
  }
}

using RowPairKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*,
                               ptrdiff_t, uint8_t);

template <RowPairKernel kConvertRowPair>
[[gnu::flatten]] void Yuv420ToRgb(const Conversion& job) {
  const auto [luma, u, v] = job.source;
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < job.size.height; y += 2) {
    kConvertRowPair(luma.Row(y), luma.Row(y + 1), u.Row(y / 2), v.Row(y / 2), out.Row(y), out.Row(y + 1),
                    job.size.width / 2, job.fill);
  }
}

void SplitRow(const uint8_t* __restrict in, uint8_t* __restrict u, uint8_t* __restrict v, ptrdiff_t pairs) {
  for (ptrdiff_t i = 0; i < pairs; ++i) {
    u[i] = in[2 * i];
    v[i] = in[2 * i + 1];
  }
}

void Nv12ToYuv420(const Conversion& job) {
  CopyPlane(job.source[0], job.destination[0], job.size);
  for (int j = 0; j < job.size.height / 2; ++j) {
    SplitRow(job.source[1].Row(j), job.destination[1].Row(j), job.destination[2].Row(j), job.size.width / 2);
  }
}

constexpr VectorKernels kBaseline{"baseline", Yuv420ToRgb<ConvertRowPair<kRgb565>>,
                                  Yuv420ToRgb<ConvertRowPair<kBgrx32>>, Nv12ToYuv420};

#if defined(__x86_64__)

// GCC 12 narrows the plain loop's pixels without saturating packs, which leaves its AVX2 build too slow. These do
// the very arithmetic of `Gain` and `ChannelTerm` on sixteen chroma pairs at a time.
namespace avx2 {

using Lanes = __m256i;  // Sixteen 16-bit lanes, one for each chroma pair.

constexpr ptrdiff_t kPairsPerStep = 16;

[[gnu::target("avx2")]] inline Lanes Splat(int16_t value) { return _mm256_set1_epi16(value); }

[[gnu::target("avx2")]] inline Lanes Round(Gain gain, Lanes distance) {
  const Lanes halves = _mm256_mulhi_epi16(_mm256_slli_epi16(distance, 2), Splat(gain.fraction));
  return _mm256_add_epi16(_mm256_mullo_epi16(distance, Splat(gain.whole)),
                          _mm256_srai_epi16(_mm256_add_epi16(halves, Splat(1)), 1));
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
    _mm256_storeu_si256(pixels, _mm256_permute2x128_si256(quads[0], quads[1], kLowHalves));
    _mm256_storeu_si256(pixels + 1, _mm256_permute2x128_si256(quads[2], quads[3], kLowHalves));
    _mm256_storeu_si256(pixels + 2, _mm256_permute2x128_si256(quads[0], quads[1], kHighHalves));
    _mm256_storeu_si256(pixels + 3, _mm256_permute2x128_si256(quads[2], quads[3], kHighHalves));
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
  zvmp::colorconv::ConvertRowPair<kOutput>(upper + 2 * i, lower + 2 * i, u + i, v + i,
                                           upper_out + 2 * kPixelBytes * i, lower_out + 2 * kPixelBytes * i,
                                           pairs - i, fill);
}

}  // namespace avx2

// The same kernels, compiled again for wider vectors. target_clones would choose among them while the library is
// loaded, which is before the thread sanitizer can run any code.
template <Kernel kKernel>
[[gnu::target("avx2"), gnu::flatten]] void WithAvx2(const Conversion& job) {
  kKernel(job);
}
template <Kernel kKernel>
[[gnu::target("avx512bw,avx512vl"), gnu::flatten]] void WithAvx512(const Conversion& job) {
  kKernel(job);
}

constexpr VectorKernels kBuilds[] = {
    kBaseline,
    {"AVX2", WithAvx2<Yuv420ToRgb<avx2::ConvertRowPair<kRgb565>>>,
     WithAvx2<Yuv420ToRgb<avx2::ConvertRowPair<kBgrx32>>>, WithAvx2<Nv12ToYuv420>},
    {"AVX-512", WithAvx512<Yuv420ToRgb<ConvertRowPair<kRgb565>>>, WithAvx512<Yuv420ToRgb<ConvertRowPair<kBgrx32>>>,
     WithAvx2<Nv12ToYuv420>},
};

// What each build after the baseline needs: instructions, and registers that the operating system saves.
struct Requirement {
  unsigned features;
  unsigned register_state;
};
constexpr Requirement kRequirements[] = {{bit_AVX2, 0b110},
                                         {bit_AVX512F | bit_AVX512BW | bit_AVX512VL, 0b1110'0000}};

// __builtin_cpu_supports would bring a static initialiser with it.
[[gnu::target("xsave")]] size_t CountRunnableBuilds() {
  constexpr unsigned kFeatureLeaf = 1, kExtendedFeatureLeaf = 7;
  size_t count = 1;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return count;
  if (!__get_cpuid_count(kExtendedFeatureLeaf, 0, &eax, &ebx, &ecx, &edx)) return count;
  for (const auto& [features, register_state] : kRequirements) {
    if ((ebx & features) != features || (_xgetbv(0) & register_state) != register_state) break;
    ++count;
  }
  return count;
}

#else

constexpr VectorKernels kBuilds[] = {kBaseline};
size_t CountRunnableBuilds() { return 1; }

#endif

constinit std::atomic<size_t> vector_build_limit = std::size(kBuilds);

}  // namespace

std::span<const VectorKernels> RunnableVectorKernels() {
  static const size_t count = CountRunnableBuilds();
  return {kBuilds, std::clamp<size_t>(vector_build_limit.load(std::memory_order_relaxed), 1, count)};
}

void LimitVectorKernels(size_t count) { vector_build_limit.store(count, std::memory_order_relaxed); }

}  // namespace zvmp::colorconv
