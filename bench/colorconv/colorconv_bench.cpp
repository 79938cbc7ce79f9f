// The conversions of playback and of a portable device's screen, against libswscale and libyuv, in each vector
// build that this processor can run, with the libraries held to the same instructions. Ours makes a converter for
// every frame, as the player does; the libraries keep their contexts and buffers.
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>
#include <libyuv/scale.h>

#include "colorconv/kernels.h"
#include "colorconv/planes.h"
#include "colorconv/whole_frame.h"
#include "support/ratio.h"

namespace zvmp::colorconv {
namespace {

constexpr Size k1080p{1920, 1080};
constexpr Size k720p{1280, 720};
constexpr Size k360p{640, 360};
// Largest allowed quotient of our time over a library's: at 1.1, ours may take up to a tenth
// longer.
constexpr double kLevelWithinNoise = 1.1;
// At 1.0, ours may take no longer than the library.
constexpr double kAhead = 1.0;

// What the libraries may use beside each of our vector builds, so that all run as on a processor that has no more.
constexpr int kBaselineCpuFlags = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2;
// Kept as the flags to remove, since the second mask below is everything but these.
constexpr int kAvx512CpuFlags = AV_CPU_FLAG_AVX512 | AV_CPU_FLAG_AVX512ICL;
// Indexed by `builds - 1`. Each entry is a mask over the detected flags, so ~0 for the third build
// takes nothing away, and no entry can switch on what the processor lacks.
constexpr int kSwscaleCpuFlags[] = {kBaselineCpuFlags, ~kAvx512CpuFlags, ~0};

constexpr int kLibyuvAvx512Flags = libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL | libyuv::kCpuHasAVX512VNNI |
                                   libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
                                   libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ;
// The same three steps for libyuv. Its flag word must not become zero, which the library reads as
// "not detected yet"; kCpuInitialized keeps it set under the first mask.
constexpr int kLibyuvCpuFlags[] = {libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2,
                                   ~kLibyuvAvx512Flags, -1};

// `builds` runs from 1 to 3, the entries of the mask table; 0 would index before its start.
void LimitSwscale(size_t builds) {
  constexpr int kDetected = -1;
  // The flags are global to the process. Without a new detection, the baseline limit of an earlier
  // run would still hold when a later one asks for more.
  av_force_cpu_flags(kDetected);
  av_force_cpu_flags(av_get_cpu_flags() & kSwscaleCpuFlags[builds - 1]);
}

// Like LimitSwscale, this first drops the limit of an earlier run, as masks only take flags away.
void LimitLibyuv(size_t builds) {
  constexpr int kRedetect = 0;
  libyuv::MaskCpuFlags(kRedetect);
  libyuv::MaskCpuFlags(kLibyuvCpuFlags[builds - 1]);
}

// A picture in memory of its own. The planes point into the vectors, so a copied Frame would still
// point into the buffers of the first one.
struct Frame {
  Frame(PixelFormat format, Size size) {
    constexpr size_t kAlignment = 64;  // As a decoder's frames have, and the libraries like.
    // Default seeding gives the same bytes on every run, so that results can be compared.
    std::minstd_rand random;
    for (size_t i = 0; const PlaneLayout& layout : LayoutOf(format)) {
      const Size elements = layout.Elements(size);
      // Strides are in bytes: 960 elements of 2 bytes make 1920.
      strides[i] = elements.width * layout.bytes;
      // The spare 64 bytes leave room for moving the start of the plane up by as much as 63.
      bytes[i].resize(strides[i] * elements.height + kAlignment);
      for (uint8_t& byte : bytes[i]) byte = uint8_t(random());
      // Negating the unsigned address and taking the remainder gives the distance to the next
      // multiple of 64: an address that is 16 past one moves by 48, and an aligned one by 0.
      planes[i] = bytes[i].data() + -reinterpret_cast<uintptr_t>(bytes[i].data()) % kAlignment;
      ++i;
    }
  }

  SourcePlanes source() const { return {planes[0], planes[1], planes[2]}; }
  // A const Frame still hands out writable pointers, which is how the const `out` frames below are
  // written to.
  DestinationPlanes destination() const { return {planes[0], planes[1], planes[2]}; }
  Strides stride_array() const { return {strides[0], strides[1], strides[2]}; }

  std::vector<uint8_t> bytes[3];
  // Entries past the planes of the format stay null, with a stride of 0. libswscale works with up
  // to four planes, hence the fourth.
  uint8_t* planes[4] = {};
  int strides[4] = {};
};

// The pixel formats of both ends follow from the code through InputOf and OutputOf.
struct Job {
  ColorFormatCode code;
  Size from, to;
  ScaleMode scale_mode = ScaleMode::kFixedRatios;
};

// Each vector build is timed as the only one there is: `builds` is how many the dispatch may choose from.
bench::Benchmark Ours(Job job, size_t builds) {
  // Captures by value, because the benchmark runs long after Ours has returned.
  return [=](benchmark::State& state) {
    // Set when the benchmark runs and not when it is registered: all are registered up front, and
    // each needs a limit of its own.
    LimitVectorBuilds(builds);
    const Frame in(InputOf(job.code), job.from), out(OutputOf(job.code), job.to);
    const ColorConverterSettings settings{.format_code = job.code,
                                          .scale_mode = job.scale_mode,
                                          .source_width = job.from.width,
                                          .source_height = job.from.height,
                                          .destination_width = job.to.width,
                                          .destination_height = job.to.height};
    for (auto _ : state) {
      HRESULT result = S_OK;
      // Equal sizes need no scaling and no converter, so `settings`, with its scale mode, matters
      // only in the other branch.
      if (job.from == job.to) {
        result = ConvertWholeFrame(job.code, job.from.width, job.from.height, in.source(), in.stride_array(),
                                   out.destination(), out.stride_array());
      } else {
        // Declared inside the loop, so that its construction and destruction are timed with every
        // frame.
        ColorConverterHandle converter;
        result = CreateColorConverter(&converter, settings);
        if (Succeeded(result)) {
          result =
              ConvertVideoFrame(converter, in.source(), in.stride_array(), out.destination(), out.stride_array());
        }
      }
      if (Failed(result)) return state.SkipWithError("The conversion failed");
    }
  };
}

// The fourth byte of kBgrx32 becomes alpha for libswscale. A format without a counterpart here
// gives AV_PIX_FMT_NONE.
AVPixelFormat SwscaleFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kYuv420: return AV_PIX_FMT_YUV420P;
    case PixelFormat::kRgb565: return AV_PIX_FMT_RGB565LE;
    case PixelFormat::kBgrx32: return AV_PIX_FMT_BGRA;
    case PixelFormat::kNv12: return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
  }
}

bench::Benchmark Swscale(Job job, size_t builds) {
  return [=](benchmark::State& state) {
    // Must come before sws_getContext, which chooses its routines by the CPU flags in force at
    // that moment.
    LimitSwscale(builds);
    const Frame in(InputOf(job.code), job.from), out(OutputOf(job.code), job.to);
    // Made once, outside the timed loop, and freed on the early return too. The filter is
    // SWS_FAST_BILINEAR whatever scale mode the job asks for.
    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> context(
        sws_getContext(job.from.width, job.from.height, SwscaleFormat(InputOf(job.code)), job.to.width,
                       job.to.height, SwscaleFormat(OutputOf(job.code)), SWS_FAST_BILINEAR, nullptr, nullptr,
                       nullptr),
        sws_freeContext);
    if (!context) return state.SkipWithError("libswscale has no such conversion");
    // A single slice, from row 0 over the full source height, converts one whole picture per pass.
    for (auto _ : state)
      sws_scale(context.get(), in.planes, in.strides, 0, job.from.height, out.planes, out.strides);
  };
}

// The filter of libyuv that does what the scale mode asks.
libyuv::FilterMode LibyuvFilter(ScaleMode mode) {
  if (mode == ScaleMode::kNearest) return libyuv::kFilterNone;
  if (mode == ScaleMode::kDoubledNearest) return libyuv::kFilterLinear;  // Blends along rows only.
  // Serves kBilinear and kFixedRatios alike.
  return libyuv::kFilterBilinear;
}

// libyuv scales in 4:2:0, then converts.
bench::Benchmark Libyuv(Job job, size_t builds) {
  return [=](benchmark::State& state) {
    LimitLibyuv(builds);
    // The input is 4:2:0 whatever the code says, so only jobs that start from 4:2:0 may come here.
    // Rows() keeps the two-plane job out by giving it no libyuv limit.
    const Frame in(PixelFormat::kYuv420, job.from), scaled(PixelFormat::kYuv420, job.to),
        out(OutputOf(job.code), job.to);
    // Every other output goes through I420ToARGB, whose name gives the order within a
    // little-endian word: in memory the bytes lie as B, G, R, A.
    const bool to_rgb565 = OutputOf(job.code) == PixelFormat::kRgb565;
    const auto convert = to_rgb565 ? libyuv::I420ToRGB565 : libyuv::I420ToARGB;
    // At equal sizes the conversion reads `in` directly, and `scaled` goes unused.
    const Frame& yuv = job.from == job.to ? in : scaled;
    for (auto _ : state) {
      if (job.from != job.to) {
        libyuv::I420Scale(in.planes[0], in.strides[0], in.planes[1], in.strides[1], in.planes[2], in.strides[2],
                          job.from.width, job.from.height, scaled.planes[0], scaled.strides[0], scaled.planes[1],
                          scaled.strides[1], scaled.planes[2], scaled.strides[2], job.to.width, job.to.height,
                          LibyuvFilter(job.scale_mode));
      }
      // Takes the destination size in both cases, since `yuv` has that size by now.
      convert(yuv.planes[0], yuv.strides[0], yuv.planes[1], yuv.strides[1], yuv.planes[2], yuv.strides[2],
              out.planes[0], out.strides[0], job.to.width, job.to.height);
    }
  };
}

using enum ColorFormatCode;

// Both limits are the most that our time divided by the library's may be.
struct Row {
  std::string name;
  Job job;
  double swscale_limit;
  std::optional<double> libyuv_limit;  ///< None where libyuv has no such conversion.
};

// Gives 13 rows: three at one size, six for RGB565 and four for 32-bit RGB. One has no libyuv
// limit, so each vector build adds 25 ratios.
std::vector<Row> Rows() {
  std::vector<Row> rows = {
      {"4:2:0 to RGB565", {kYuv420ToRgb565, k1080p, k1080p}, kLevelWithinNoise, kAhead},
      {"4:2:0 to 32-bit RGB", {kYuv420ToBgrx32, k1080p, k1080p}, kLevelWithinNoise, kAhead},
      {"Two planes to three", {kNv12ToYuv420, k1080p, k1080p}, kLevelWithinNoise, std::nullopt},
  };
  const struct {
    const char* name;
    ColorFormatCode code;
  } outputs[] = {{"RGB565", kYuv420ToRgb565}, {"32-bit RGB", kYuv420ToBgrx32}};
  const struct {
    const char* name;
    ScaleMode mode;
  } modes[] = {{"nearest", ScaleMode::kNearest},
               {"fixed ratios", ScaleMode::kFixedRatios},
               {"bilinear", ScaleMode::kBilinear},
               {"doubled nearest", ScaleMode::kDoubledNearest}};
  for (const auto& [output, code] : outputs) {
    // Shrinking is bilinear in every mode.
    for (const auto& [size, to] : {std::pair{"360p", k360p}, std::pair{"720p", k720p}}) {
      // The scale mode stays at the default of Job, as it makes no difference here.
      rows.push_back({std::string("1080p to ") + size + " " + output, {code, k1080p, to}, kAhead, kAhead});
    }
    for (const auto& [mode_name, mode] : modes) {
      // 32-bit RGB is enlarged by pixel repetition in no mode: those are bilinear.
      if (code == kYuv420ToBgrx32 && mode != ScaleMode::kFixedRatios && mode != ScaleMode::kBilinear) continue;
      rows.push_back(
          {std::string("720p to 1080p ") + output + ", " + mode_name, {code, k720p, k1080p, mode}, kAhead, kAhead});
    }
  }
  return rows;
}

// Initializing this constant registers the ratios before main runs; its value is of no further
// use.
const bool ratios_added = [] {
  // `count` indexes the flag tables above, less one, so a fourth vector build would need a new
  // entry in each.
  for (size_t count = 1; count <= RunnableVectorBuilds(); ++count) {
    for (const Row& row : Rows()) {
      const std::string name = row.name + ", " + kVectorBuildNames[count - 1];
      bench::AddRatio(name + " / libswscale", Ours(row.job, count), Swscale(row.job, count), row.swscale_limit);
      if (row.libyuv_limit) {
        bench::AddRatio(name + " / libyuv", Ours(row.job, count), Libyuv(row.job, count), *row.libyuv_limit);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace zvmp::colorconv
