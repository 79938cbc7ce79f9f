// Plain loops that the compiler turns into vector code. They reach the very values of color_tables.h by arithmetic
// alone, with every intermediate in 16 bits; the casts are what keeps the lanes that narrow.
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

// What chroma adds to a channel takes 17 bits, so it is held as whole levels and a remainder.
class ChannelTerm {
 public:
  ChannelTerm(int16_t halved, bool low_bit)
      : levels_(int16_t(halved >> (kTermBits - 1))), rest_(uint16_t((2 * halved & kRestMask) + low_bit)) {}

  uint16_t With(uint16_t luma) const {
    const int16_t level = int16_t((uint16_t(luma + rest_) >> kTermBits) + levels_);
    return uint16_t(std::min<int16_t>(std::max<int16_t>(level, 0), 255));
  }

 private:
  static constexpr int kRestMask = (1 << kTermBits) - 1;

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

template <PixelFormat kOutput>
[[gnu::flatten]] void Yuv420ToRgb(const Conversion& job) {
  const auto [luma, u, v] = job.source;
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < job.size.height; y += 2) {
    ConvertRowPair<kOutput>(luma.Row(y), luma.Row(y + 1), u.Row(y / 2), v.Row(y / 2), out.Row(y), out.Row(y + 1),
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

constexpr VectorKernels kBaseline{Yuv420ToRgb<kRgb565>, Yuv420ToRgb<kBgrx32>, Nv12ToYuv420};

#if defined(__x86_64__)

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
    {WithAvx2<Yuv420ToRgb<kRgb565>>, WithAvx2<Yuv420ToRgb<kBgrx32>>, WithAvx2<Nv12ToYuv420>},
    {WithAvx512<Yuv420ToRgb<kRgb565>>, WithAvx512<Yuv420ToRgb<kBgrx32>>, WithAvx2<Nv12ToYuv420>},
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

}  // namespace

std::span<const VectorKernels> RunnableVectorKernels() {
  static const size_t count = CountRunnableBuilds();
  return {kBuilds, count};
}

}  // namespace zvmp::colorconv
