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
#include "colorconv/row_pair_avx2.h"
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
  static constexpr KernelBuilds kBuilds =
      kEveryBuild<Yuv420ToRgb<ConvertRowPair<Pixels<kOutput>>>, Yuv420ToRgb<kAvx2RowPair<kOutput>>>;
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
