// The equal-size conversions of playback, in plain loops that the compiler turns into vector code (row_pair.h), and
// their AVX2 form in intrinsics.
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"
#include "colorconv/row_pair.h"
#include "colorconv/vector_builds.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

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
  zvmp::colorconv::ConvertRowPair<Pixels<kOutput>>(upper + 2 * i, lower + 2 * i, u + i, v + i,
                                                   upper_out + 2 * kPixelBytes * i, lower_out + 2 * kPixelBytes * i,
                                                   pairs - i, fill);
}

}  // namespace avx2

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

size_t CountRunnableBuilds() { return 1; }

#endif

constinit std::atomic<size_t> vector_build_limit = kVectorBuildCount;

}  // namespace

size_t RunnableVectorBuilds() {
  static const size_t count = CountRunnableBuilds();
  return std::clamp<size_t>(vector_build_limit.load(std::memory_order_relaxed), 1, count);
}

void LimitVectorBuilds(size_t count) { vector_build_limit.store(count, std::memory_order_relaxed); }

template <PixelFormat kOutput>
const KernelBuilds& Yuv420ToRgbBuilds() {
  constexpr Kernel kPlain = Yuv420ToRgb<ConvertRowPair<Pixels<kOutput>>>;
#if defined(__x86_64__)
  static constexpr KernelBuilds kBuilds = {kPlain, WithAvx2<Yuv420ToRgb<avx2::ConvertRowPair<kOutput>>>,
                                           WithAvx512<kPlain>};
#else
  static constexpr KernelBuilds kBuilds = {kPlain};
#endif
  return kBuilds;
}
template const KernelBuilds& Yuv420ToRgbBuilds<kRgb565>();
template const KernelBuilds& Yuv420ToRgbBuilds<kBgrx32>();

const KernelBuilds& Nv12ToYuv420Builds() {
#if defined(__x86_64__)
  // Copying gains nothing from the widest vectors.
  static constexpr KernelBuilds kBuilds = {Nv12ToYuv420, WithAvx2<Nv12ToYuv420>, WithAvx2<Nv12ToYuv420>};
#else
  static constexpr KernelBuilds kBuilds = {Nv12ToYuv420};
#endif
  return kBuilds;
}

}  // namespace zvmp::colorconv
