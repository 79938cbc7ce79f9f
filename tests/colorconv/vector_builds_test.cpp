// Every conversion, in every vector build that this processor can run, against digests of what the converter wrote
// before any of its scalers had vector code. A failure names the first settings whose output differs from that of
// the baseline build.
#include <map>

#include <gtest/gtest.h>

#include "colorconv/kernels.h"
#include "picture.h"

namespace zvmp::colorconv {
namespace {

constexpr uint32_t kCodes[] = {0x000, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x00A, 0x103, 0x203,
                               0x205, 0x204, 0x300, 0x303, 0x305, 0x403, 0x404, 0x500, 0x800, 0x900};
constexpr uint32_t kRotationModes = 6;
constexpr uint32_t kScaleModes = 4;

// Every scale type, at widths that leave remainders after whole vectors, and sizes that round down to blocks.
constexpr struct {
  Size from, to;
} kSizes[] = {
    {{54, 22}, {54, 22}},      // Equal.
    {{70, 38}, {44, 20}},      // Smaller.
    {{68, 20}, {36, 28}},      // Narrower and taller.
    {{36, 20}, {92, 52}},      // Larger.
    {{36, 20}, {72, 40}},      // Twice.
    {{40, 20}, {100, 40}},     // 2.5 times as wide, twice as tall.
    {{40, 20}, {60, 28}},      // 1.5 times as wide.
    {{320, 240}, {480, 272}},  // The one fixed size.
    {{292, 24}, {436, 36}},    // Wide enough for several vectors of any build.
    {{436, 36}, {292, 24}},
};

// Shrinking across, which the wider builds sample straight from the source rows: by a third, as 1080p to
// 640 x 360, and by so much that a block of columns no longer fits in one shuffle.
constexpr struct {
  Size from, to;
} kSparseSizes[] = {
    {{198, 42}, {66, 14}},
    {{130, 30}, {44, 22}},
    {{300, 24}, {38, 10}},
};

struct Job {
  uint32_t code, rotation, scale_mode;
  Size from, to;
};

// The output of each conversion that the settings allow, by its settings.
template <typename Sizes>
std::vector<std::pair<Job, uint64_t>> DigestAll(const Sizes& sizes) {
  std::vector<std::pair<Job, uint64_t>> digests;
  for (const uint32_t code : kCodes) {
    for (const auto& [from, to] : sizes) {
      const Picture in = Picture::Random(InputOf(ColorFormatCode{code}), from);
      for (uint32_t rotation = 0; rotation < kRotationModes; ++rotation) {
        for (uint32_t scale_mode = 0; scale_mode < kScaleModes; ++scale_mode) {
          const ColorConverterSettings settings = Settings(code, from, to, rotation, scale_mode);
          ColorConverterHandle converter;
          if (CreateColorConverter(&converter, settings) != S_OK) continue;
          digests.push_back({{code, rotation, scale_mode, from, to}, Convert(settings, in).Digest()});
        }
      }
    }
  }
  return digests;
}

// The digest of each code's outputs, in the order of `DigestAll`.
std::map<uint32_t, uint64_t> DigestByCode(const std::vector<std::pair<Job, uint64_t>>& digests) {
  std::map<uint32_t, uint64_t> by_code;
  for (const auto& [job, digest] : digests) by_code[job.code] = (by_code[job.code] ^ digest) * 0x100000001B3;
  return by_code;
}

// Runs `DigestAll` of `sizes` in each runnable build, and holds each build to the baseline, whose digests by code
// `expect_baseline` checks.
template <typename Sizes, typename ExpectBaseline>
void ExpectEveryBuildAsTheBaseline(const Sizes& sizes, ExpectBaseline expect_baseline) {
  std::vector<std::pair<Job, uint64_t>> baseline;
  const size_t builds = RunnableVectorBuilds();
  for (size_t count = 1; count <= builds; ++count) {
    LimitVectorBuilds(count);
    const auto digests = DigestAll(sizes);
    if (count == 1) {
      baseline = digests;
      expect_baseline(digests);
    }
    ASSERT_EQ(digests.size(), baseline.size());
    for (size_t i = 0; i < digests.size(); ++i) {
      const Job& job = digests[i].first;
      ASSERT_EQ(digests[i].second, baseline[i].second)
          << kVectorBuildNames[count - 1] << ": code " << std::hex << job.code << std::dec << ", rotation "
          << job.rotation << ", scale mode " << job.scale_mode << ", " << job.from.width << " x " << job.from.height
          << " to " << job.to.width << " x " << job.to.height;
    }
  }
  LimitVectorBuilds(kVectorBuildCount);
}

TEST(VectorBuilds, WriteWhatTheScalarConverterWrote) {
  const std::map<uint32_t, uint64_t> kExpected = {
#include "vector_builds_digests.inc"
  };
  ExpectEveryBuildAsTheBaseline(kSizes, [&](const auto& digests) { EXPECT_EQ(DigestByCode(digests), kExpected); });
}

// The baseline build samples these as it samples the other sizes, which the digests above hold.
TEST(VectorBuilds, ShrinkByAThirdAndMoreAsTheBaseline) {
  ExpectEveryBuildAsTheBaseline(kSparseSizes, [](const auto&) {});
}

}  // namespace
}  // namespace zvmp::colorconv
