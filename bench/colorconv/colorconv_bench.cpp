// The three conversions of playback at 1920 x 1080, against libswscale, in each vector build that this processor
// can run. Ours makes a converter for every frame, as the player does; libswscale keeps its context.
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include "colorconv/kernels.h"
#include "colorconv/planes.h"
#include "colorconv/whole_frame.h"
#include "support/ratio.h"

namespace zvmp::colorconv {
namespace {

constexpr Size kSize{1920, 1080};
constexpr double kLevelWithinNoise = 1.1;

// What libswscale may use beside each of our vector builds, so that both run as on a processor that has no more.
constexpr int kBaselineCpuFlags = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2;
constexpr int kAvx512CpuFlags = AV_CPU_FLAG_AVX512 | AV_CPU_FLAG_AVX512ICL;
constexpr int kYardstickCpuFlags[] = {kBaselineCpuFlags, ~kAvx512CpuFlags, ~0};

void LimitYardstick(size_t builds) {
  constexpr int kDetected = -1;
  av_force_cpu_flags(kDetected);
  av_force_cpu_flags(av_get_cpu_flags() & kYardstickCpuFlags[builds - 1]);
}

struct Frame {
  explicit Frame(PixelFormat format) {
    constexpr size_t kAlignment = 64;  // As a decoder's frames have, and libswscale likes.
    std::minstd_rand random;
    for (size_t i = 0; const PlaneLayout& layout : LayoutOf(format)) {
      const Size elements = layout.Elements(kSize);
      strides[i] = elements.width * layout.bytes;
      bytes[i].resize(strides[i] * elements.height + kAlignment);
      for (uint8_t& byte : bytes[i]) byte = uint8_t(random());
      planes[i] = bytes[i].data() + -reinterpret_cast<uintptr_t>(bytes[i].data()) % kAlignment;
      ++i;
    }
  }

  std::vector<uint8_t> bytes[3];
  uint8_t* planes[4] = {};
  int strides[4] = {};
};

// Each vector build is timed as the only one there is: `builds` is how many the dispatch may choose from.
bench::Benchmark Ours(ColorFormatCode code, size_t builds) {
  return [=](benchmark::State& state) {
    LimitVectorKernels(builds);
    const Frame in(InputOf(code)), out(OutputOf(code));
    for (auto _ : state) {
      const HRESULT result = ConvertWholeFrame(
          code, kSize.width, kSize.height, {in.planes[0], in.planes[1], in.planes[2]},
          {in.strides[0], in.strides[1], in.strides[2]}, {out.planes[0], out.planes[1], out.planes[2]},
          {out.strides[0], out.strides[1], out.strides[2]});
      if (Failed(result)) return state.SkipWithError("The conversion failed");
    }
  };
}

bench::Benchmark Swscale(ColorFormatCode code, AVPixelFormat from, AVPixelFormat to, size_t builds) {
  return [=](benchmark::State& state) {
    LimitYardstick(builds);
    const Frame in(InputOf(code)), out(OutputOf(code));
    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> context(
        sws_getContext(kSize.width, kSize.height, from, kSize.width, kSize.height, to, SWS_FAST_BILINEAR, nullptr,
                       nullptr, nullptr),
        sws_freeContext);
    if (!context) return state.SkipWithError("libswscale has no such conversion");
    for (auto _ : state) sws_scale(context.get(), in.planes, in.strides, 0, kSize.height, out.planes, out.strides);
  };
}

using enum ColorFormatCode;

struct Playback {
  const char* name;
  ColorFormatCode code;
  AVPixelFormat from, to;
};
constexpr Playback kPlaybackConversions[] = {
    {"4:2:0 to RGB565", kYuv420ToRgb565, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB565LE},
    {"4:2:0 to 32-bit RGB", kYuv420ToBgrx32, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA},
    {"Two planes to three", kNv12ToYuv420, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P},
};

const bool ratios_added = [] {
  const std::span<const VectorKernels> builds = RunnableVectorKernels();
  for (size_t count = 1; count <= builds.size(); ++count) {
    for (const auto& [name, code, from, to] : kPlaybackConversions) {
      bench::AddRatio(std::string(name) + ", " + builds[count - 1].name + " / libswscale", Ours(code, count),
                      Swscale(code, from, to, count), kLevelWithinNoise);
    }
  }
  return true;
}();

}  // namespace
}  // namespace zvmp::colorconv
