#include <algorithm>
#include <cstring>

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"
#include "colorconv/row_pair.h"
#include "colorconv/row_pair_avx2.h"
#include "colorconv/vector_builds.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

struct Corners {
  int top_left;
  int top_right;
  int bottom_left;
  int bottom_right;
};

// Blends vertically, then horizontally, keeping `extra_bits` of fraction in between.
int Interpolate(Corners at, Tap column, Tap row, int extra_bits) {
  const int left = row.Sum(at.top_left, at.bottom_left) >> (kWeightBits - extra_bits);
  const int right = row.Sum(at.top_right, at.bottom_right) >> (kWeightBits - extra_bits);
  return column.Sum(left, right) >> (kWeightBits + extra_bits);
}

uint8_t SampleYuv(SourcePlane plane, Tap column, Tap row) {
  const uint8_t* top = plane.Row(row.index);
  const uint8_t* bottom = plane.Row(row.next);
  return uint8_t(Interpolate({top[column.index], top[column.next], bottom[column.index], bottom[column.next]},
                             column, row, 1));
}

// Each channel is blended at the depth that the input gives it.
template <PixelFormat kInput>
Rgb SampleRgb(SourcePlane plane, Tap column, Tap row) {
  constexpr Rgb kUnusedBits = kInput == kRgb565 ? Rgb{3, 2, 3} : Rgb{0, 0, 0};
  const auto pixel = [&](int x, int y) { return LoadPixel<kInput>(plane.At(x, y)); };
  const Rgb around[] = {pixel(column.index, row.index), pixel(column.next, row.index),
                        pixel(column.index, row.next), pixel(column.next, row.next)};
  const auto blend = [&](uint8_t Rgb::* channel) {
    const auto value = [&](int corner) { return around[corner].*channel >> kUnusedBits.*channel; };
    return uint8_t(Interpolate({value(0), value(1), value(2), value(3)}, column, row, 0) << kUnusedBits.*channel);
  };
  return {blend(&Rgb::red), blend(&Rgb::green), blend(&Rgb::blue)};
}

// The 4:2:0 chroma sample nearest to the middle of destination samples 2 * pair and 2 * pair + 1.
int NearestChroma(std::span<const Tap> taps, int pair) {
  return (taps[2 * pair].index + taps[2 * pair + 1].index + 1) / 4;
}

// Stores `sample(column, row)` for every destination pixel.
template <PixelFormat kOutput, typename Sample>
void Paint(const Conversion& job, Sample sample) {
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < std::ssize(job.rows); ++y) {
    for (int x = 0; x < std::ssize(job.columns); ++x) {
      StorePixel<kOutput>(out.At(x, y), sample(job.columns[x], job.rows[y]), job.fill);
    }
  }
}

// A destination row of luma is blended from two source rows first, keeping one bit of fraction, so that every
// product and sum stays within 16 bits. The blend holds one more entry than the source is wide, a copy of the last,
// so that sampling along the row can read each pixel's two neighbours as one word.
void BlendRows(const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint16_t weight,
               uint16_t* __restrict blend, ptrdiff_t width) {
  const uint16_t top_weight = uint16_t(kFullWeight - weight);
  for (ptrdiff_t x = 0; x < width; ++x) {
    blend[x] = uint16_t(uint16_t(top[x] * top_weight) + uint16_t(bottom[x] * weight)) >> (kWeightBits - 1);
  }
}

void SampleRow(const uint16_t* __restrict blend, const int32_t* __restrict index, const uint16_t* __restrict weight,
               uint8_t* __restrict out, ptrdiff_t width) {
  for (ptrdiff_t x = 0; x < width; ++x) {
    uint32_t pair;  // The blend at the pixel's column in the low half, at the next column in the high half.
    std::memcpy(&pair, blend + index[x], sizeof pair);
    const uint32_t at = pair & 0xFFFF, next = pair >> 16;
    out[x] = uint8_t(((at << kWeightBits) + (next - at) * weight[x]) >> (kWeightBits + 1));
  }
}

#if defined(__x86_64__)

// The plain loop widens both rows and multiplies each; interleaved, the two rows are weighed by one multiply-add of
// bytes.
[[gnu::target("avx2")]] void BlendRowsAvx2(const uint8_t* top, const uint8_t* bottom, uint16_t weight,
                                           uint16_t* blend, ptrdiff_t width) {
  constexpr ptrdiff_t kColumnsPerStep = 32;
  constexpr int kLowHalves = 0x20, kHighHalves = 0x31;
  const __m256i weights = _mm256_set1_epi16(int16_t(weight << 8 | (kFullWeight - weight)));
  ptrdiff_t x = 0;
  for (; x + kColumnsPerStep <= width; x += kColumnsPerStep) {
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x));
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x));
    // Columns 0-7 | 16-23, then 8-15 | 24-31.
    const __m256i low =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(upper, lower), weights), kWeightBits - 1);
    const __m256i high =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(upper, lower), weights), kWeightBits - 1);
    auto* const out = reinterpret_cast<__m256i*>(blend + x);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(low, high, kLowHalves));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(low, high, kHighHalves));
  }
  BlendRows(top + x, bottom + x, weight, blend + x, width - x);
}

constexpr auto kAvx2BlendRows = BlendRowsAvx2;

#else

constexpr auto kAvx2BlendRows = BlendRows;

#endif

// Vector code, which has no gather of bytes, would only slow this down. GCC is told so for the function; Clang,
// which has no such attribute, for the loop.
#if defined(__clang__)
#define ZVMP_SCALAR_FUNCTION
#define ZVMP_SCALAR_LOOP _Pragma("clang loop vectorize(disable)")
#else
#define ZVMP_SCALAR_FUNCTION [[gnu::optimize("no-tree-vectorize")]]
#define ZVMP_SCALAR_LOOP
#endif

[[gnu::noinline]] ZVMP_SCALAR_FUNCTION void GatherRow(const uint8_t* __restrict in, const int32_t* __restrict index,
                                                      uint8_t* __restrict out, ptrdiff_t width) {
#pragma GCC unroll 8
  ZVMP_SCALAR_LOOP
  for (ptrdiff_t x = 0; x < width; ++x) out[x] = in[index[x]];
}

// Chroma samples are gathered in blocks. Where a block's samples lie within sixteen bytes of the row, one load and
// one byte shuffle gather it; `ChromaBlocks` holds, for each block, where those bytes start (or `kScattered`) and
// which of them to take. Blocks are of eight samples where shrinking leaves those within the window, else of four.
constexpr int kLongBlock = 8;
constexpr int kShortBlock = 4;
constexpr int kShuffleWindow = 16;

struct ChromaBlocks {
  static constexpr int32_t kScattered = -1;

  ChromaBlocks(const int32_t* index, int count, int row_length, WorkArea& work)
      : length(index[count - 1] - index[0] < kShuffleWindow * count / kLongBlock ? kLongBlock : kShortBlock),
        starts(work.Take<int32_t>(count / kShortBlock)),
        picks(work.Take<uint8_t>(count / kShortBlock * kShuffleWindow)) {
    constexpr uint8_t kNothing = 0x80;  // Which a shuffle turns into 0.
    for (int block = 0; block < count / length; ++block) {
      const int32_t* at = index + block * length;
      const bool within = at[length - 1] - at[0] < kShuffleWindow && at[0] + kShuffleWindow <= row_length;
      starts[block] = within ? at[0] : kScattered;
      for (int k = 0; k < kShuffleWindow; ++k) {
        picks[block * kShuffleWindow + k] = within && k < length ? uint8_t(at[k] - at[0]) : kNothing;
      }
    }
  }

  int length;
  int32_t* starts;
  uint8_t* picks;
};

#if defined(__x86_64__)

[[gnu::target("avx2")]] void GatherRowByShuffles(const uint8_t* in, const int32_t* index,
                                                 const ChromaBlocks& blocks, uint8_t* out, ptrdiff_t count) {
  const int length = blocks.length;
  const ptrdiff_t whole_blocks = count / length;
  for (ptrdiff_t block = 0; block < whole_blocks; ++block) {
    uint8_t* const to = out + block * length;
    const int32_t start = blocks.starts[block];
    if (start == ChromaBlocks::kScattered) {
      for (int k = 0; k < length; ++k) to[k] = in[index[block * length + k]];
      continue;
    }
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + start));
    const __m128i picks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks.picks + block * kShuffleWindow));
    const __m128i gathered = _mm_shuffle_epi8(window, picks);
    if (length == kLongBlock) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), gathered);
    } else {
      const uint32_t four = uint32_t(_mm_cvtsi128_si32(gathered));
      std::memcpy(to, &four, sizeof four);
    }
  }
  const ptrdiff_t done = whole_blocks * length;
  GatherRow(in, index + done, out + done, count - done);
}

#endif

template <bool kShuffle>
void GatherChroma(const uint8_t* in, const int32_t* index, [[maybe_unused]] const ChromaBlocks& blocks,
                  uint8_t* out, ptrdiff_t count) {
#if defined(__x86_64__)
  if constexpr (kShuffle) return GatherRowByShuffles(in, index, blocks, out, count);
#endif
  GatherRow(in, index, out, count);
}

// When shrinking by 1.5 or more, much of a blended row would never be sampled. Luma is then blended and sampled
// in blocks of four destination pixels straight from the two source rows: where a block's columns and their
// neighbours lie within sixteen bytes of the row, one byte shuffle of each row picks them, one multiply-add of
// bytes blends them vertically and one multiply-add of words across. `LumaBlocks` holds each block's start (or
// `kScattered`), its picks and its weights across, worked out once per frame.
constexpr int kLumaBlock = 4;

constexpr int kSparseRatioNumerator = 3, kSparseRatioDenominator = 2;

bool SamplesSparsely(int source_width, int width) {
  return kSparseRatioNumerator * width <= kSparseRatioDenominator * source_width;
}

struct LumaBlocks {
  static constexpr int32_t kScattered = -1;

  LumaBlocks() = default;
  LumaBlocks(const int32_t* index, const uint16_t* weight, int count, int row_length, WorkArea& work)
      : starts(work.Take<int32_t>(count / kLumaBlock)),
        picks(work.Take<uint8_t>(count / kLumaBlock * kShuffleWindow)),
        weights(work.Take<int16_t>(count / kLumaBlock * 2 * kLumaBlock)) {
    for (int block = 0; block < count / kLumaBlock; ++block) {
      const int32_t* at = index + block * kLumaBlock;
      const bool within = at[kLumaBlock - 1] + 1 - at[0] < kShuffleWindow && at[0] + kShuffleWindow <= row_length;
      starts[block] = within ? at[0] : kScattered;
      for (int k = 0; k < kLumaBlock; ++k) {
        // The column, then its neighbour; the upper half of the window is left unused.
        picks[block * kShuffleWindow + 2 * k] = within ? uint8_t(at[k] - at[0]) : 0;
        picks[block * kShuffleWindow + 2 * k + 1] = within ? uint8_t(at[k] + 1 - at[0]) : 0;
        picks[block * kShuffleWindow + 2 * kLumaBlock + 2 * k] = 0;
        picks[block * kShuffleWindow + 2 * kLumaBlock + 2 * k + 1] = 0;
        const uint16_t share = weight[block * kLumaBlock + k];
        weights[block * 2 * kLumaBlock + 2 * k] = int16_t(kFullWeight - share);
        weights[block * 2 * kLumaBlock + 2 * k + 1] = int16_t(share);
      }
    }
  }

  int32_t* starts = nullptr;
  uint8_t* picks = nullptr;
  int16_t* weights = nullptr;
};

// One luma sample, blended from the source rows exactly as `BlendRows` and then `SampleRow` would.
uint8_t SampleFromRows(const uint8_t* top, const uint8_t* bottom, uint16_t row_weight, int32_t column,
                       uint16_t column_weight, int row_length) {
  uint16_t blend[2];
  const int32_t columns[] = {column, std::min(column + 1, row_length - 1)};  // As the blend's copied last entry.
  for (int n = 0; n < 2; ++n) BlendRows(top + columns[n], bottom + columns[n], row_weight, blend + n, 1);
  const uint32_t at = blend[0], next = blend[1];
  return uint8_t(((at << kWeightBits) + (next - at) * column_weight) >> (kWeightBits + 1));
}

#if defined(__x86_64__)

[[gnu::target("avx2")]] void SampleFromRowsByShuffles(const uint8_t* top, const uint8_t* bottom,
                                                      uint16_t row_weight, const int32_t* index,
                                                      const uint16_t* weight, const LumaBlocks& blocks,
                                                      uint8_t* out, ptrdiff_t width, int row_length) {
  constexpr ptrdiff_t kPixelsPerStep = 2 * kLumaBlock;  // A block in each 128-bit lane.
  const __m256i row_weights = _mm256_set1_epi16(int16_t(row_weight << 8 | (kFullWeight - row_weight)));
  const __m256i first_of_each_lane = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  ptrdiff_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const int32_t* const start = blocks.starts + x / kLumaBlock;
    if (start[0] == LumaBlocks::kScattered || start[1] == LumaBlocks::kScattered) {
      for (ptrdiff_t k = x; k < x + kPixelsPerStep; ++k)
        out[k] = SampleFromRows(top, bottom, row_weight, index[k], weight[k], row_length);
      continue;
    }
    const __m256i picks =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.picks + x / kLumaBlock * kShuffleWindow));
    __m256i picked[2];
    for (int n = 0; n < 2; ++n) {
      const uint8_t* const row = n == 0 ? top : bottom;
      picked[n] = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + start[1]),
                                                          reinterpret_cast<const __m128i*>(row + start[0])),
                                      picks);
    }
    // Each lane: a column's top byte, its bottom byte, its neighbour's top byte and bottom byte, four times.
    const __m256i pairs = _mm256_unpacklo_epi8(picked[0], picked[1]);
    const __m256i blended = _mm256_srli_epi16(_mm256_maddubs_epi16(pairs, row_weights), kWeightBits - 1);
    const __m256i across = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.weights + x * 2));
    const __m256i sampled = _mm256_srli_epi32(_mm256_madd_epi16(blended, across), kWeightBits + 1);
    const __m256i words = _mm256_packs_epi32(sampled, sampled);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, first_of_each_lane)));
  }
  for (; x < width; ++x) out[x] = SampleFromRows(top, bottom, row_weight, index[x], weight[x], row_length);
}

#endif

template <bool kShuffle>
void SampleLuma(const uint8_t* top, const uint8_t* bottom, uint16_t row_weight, const int32_t* index,
                const uint16_t* weight, [[maybe_unused]] const LumaBlocks& blocks, uint8_t* out, ptrdiff_t width,
                int row_length) {
#if defined(__x86_64__)
  if constexpr (kShuffle)
    return SampleFromRowsByShuffles(top, bottom, row_weight, index, weight, blocks, out, width, row_length);
#endif
  for (ptrdiff_t x = 0; x < width; ++x)
    out[x] = SampleFromRows(top, bottom, row_weight, index[x], weight[x], row_length);
}

// Rows of one byte per element, sampled upright, are stored through the plane's steps.
void StoreSamples(const uint8_t* samples, DestinationPlane out, int y, int width) {
  if (out.x_step == 1) return;
  for (int x = 0; x < width; ++x) *out.At(x, y) = samples[x];
}

// Where the samples of row `y` go: into the plane itself where its rows lie upright, else into `spare`.
uint8_t* SampleRowOf(DestinationPlane out, int y, uint8_t* spare) { return out.x_step == 1 ? out.Row(y) : spare; }

using RowBlender = void (*)(const uint8_t*, const uint8_t*, uint16_t, uint16_t*, ptrdiff_t);

// `kShuffles`: the build gathers chroma, and luma when shrinking by 1.5 or more, by byte shuffles.
template <PixelFormat kOutput, RowPairKernel kConvertRowPair, RowBlender kBlendRows, bool kShuffles>
void ScaleYuv420Rows(const Conversion& job) {
  const int source_width = job.size.width;
  const int width = int(job.columns.size()), height = int(job.rows.size());
  const auto [luma, u_plane, v_plane] = job.source;
  const RotationStepBlock out = job.destination;

  WorkArea work(job.work);
  uint16_t* const blend = work.Take<uint16_t>(source_width + 1);
  int32_t* const column_index = work.Take<int32_t>(width);
  uint16_t* const column_weight = work.Take<uint16_t>(width);
  int32_t* const chroma_index = work.Take<int32_t>(width / 2);
  uint8_t* const samples = work.Take<uint8_t>(3 * width);  // Two rows of luma, then U and V.
  for (int x = 0; x < width; ++x)
    column_index[x] = job.columns[x].index, column_weight[x] = uint16_t(job.columns[x].weight);
  for (int i = 0; i < width / 2; ++i) chroma_index[i] = NearestChroma(job.columns, i);
  uint8_t* const rows_out = work.Take<uint8_t>(2 * width * sizeof(uint32_t));
  const ChromaBlocks chroma_blocks(chroma_index, width / 2, job.size.width / 2, work);
  const bool sparse = kShuffles && SamplesSparsely(source_width, width);
  const LumaBlocks luma_blocks =
      sparse ? LumaBlocks(column_index, column_weight, width, source_width, work) : LumaBlocks{};

  for (int j = 0; j < height / 2; ++j) {
    uint8_t* y_rows[2];
    for (int n = 0; n < 2; ++n) {
      const Tap row = job.rows[2 * j + n];
      const int y = 2 * j + n;
      y_rows[n] = kOutput == kYuv420 ? SampleRowOf(out[0], y, samples + n * width) : samples + n * width;
      if (sparse) {
        SampleLuma<kShuffles>(luma.Row(row.index), luma.Row(row.next), uint16_t(row.weight), column_index,
                              column_weight, luma_blocks, y_rows[n], width, source_width);
      } else {
        kBlendRows(luma.Row(row.index), luma.Row(row.next), uint16_t(row.weight), blend, source_width);
        blend[source_width] = blend[source_width - 1];
        SampleRow(blend, column_index, column_weight, y_rows[n], width);
      }
      if constexpr (kOutput == kYuv420) StoreSamples(y_rows[n], out[0], y, width);
    }
    const int chroma_row = NearestChroma(job.rows, j);
    uint8_t* chroma[2];
    for (int n = 0; n < 2; ++n) {
      uint8_t* const spare = samples + 2 * width + n * (width / 2);
      chroma[n] = kOutput == kYuv420 ? SampleRowOf(out[1 + n], j, spare) : spare;
      GatherChroma<kShuffles>(job.source[1 + n].Row(chroma_row), chroma_index, chroma_blocks, chroma[n], width / 2);
      if constexpr (kOutput == kYuv420) StoreSamples(chroma[n], out[1 + n], j, width / 2);
    }
    if constexpr (kOutput != kYuv420) {
      using Layout = Pixels<kOutput>;
      const bool upright = out[0].x_step == Layout::kBytes;
      uint8_t* const upper = upright ? out[0].Row(2 * j) : rows_out;
      uint8_t* const lower = upright ? out[0].Row(2 * j + 1) : rows_out + width * Layout::kBytes;
      kConvertRowPair(y_rows[0], y_rows[1], chroma[0], chroma[1], upper, lower, width / 2, job.fill);
      if (!upright) {
        for (int n = 0; n < 2; ++n) {
          for (int x = 0; x < width; ++x) {
            std::memcpy(out[0].At(x, 2 * j + n), rows_out + (n * width + x) * Layout::kBytes, Layout::kBytes);
          }
        }
      }
    }
  }
}

}  // namespace

// Converts the sampled rows as the equal-size kernels do, in the build's fastest form. Planar output has nothing
// to convert.
template <PixelFormat kOutput, bool kAvx2>
consteval RowPairKernel RowPairFor() {
  if constexpr (kOutput == kYuv420) {
    return nullptr;
  } else if constexpr (kAvx2 && (kOutput == kRgb565 || kOutput == kBgrx32)) {
    return kAvx2RowPair<kOutput>;
  } else {
    return ConvertRowPair<Pixels<kOutput>>;
  }
}

template <PixelFormat kOutput>
const KernelBuilds& ScaleYuv420Builds() {
  static constexpr KernelBuilds kBuilds =
      kEveryBuild<ScaleYuv420Rows<kOutput, RowPairFor<kOutput, false>(), BlendRows, false>,
                  ScaleYuv420Rows<kOutput, RowPairFor<kOutput, true>(), kAvx2BlendRows, true>>;
  return kBuilds;
}
template const KernelBuilds& ScaleYuv420Builds<kYuv420>();
template const KernelBuilds& ScaleYuv420Builds<kRgb565>();
template const KernelBuilds& ScaleYuv420Builds<kBgr24>();
template const KernelBuilds& ScaleYuv420Builds<kBgrx32>();

void ScaleYuv422ToRgb565(const Conversion& job) {
  Paint<kRgb565>(job, [in = job.source](Tap column, Tap row) {
    // Chroma is blended vertically only.
    const Tap nearest{.index = column.index / 2, .next = column.index / 2, .weight = 0};
    return Chroma(SampleYuv(in[1], nearest, row), SampleYuv(in[2], nearest, row))
        .WithLuma(SampleYuv(in[0], column, row));
  });
}

template <PixelFormat kOutput>
void ScaleYuv444(const Conversion& job) {
  Paint<kOutput>(job, [in = job.source](Tap column, Tap row) {
    return Chroma(SampleYuv(in[1], column, row), SampleYuv(in[2], column, row))
        .WithLuma(SampleYuv(in[0], column, row));
  });
}
template void ScaleYuv444<kRgb565>(const Conversion&);
template void ScaleYuv444<kBgr24>(const Conversion&);
template void ScaleYuv444<kBgrx32>(const Conversion&);

template <PixelFormat kInput, PixelFormat kOutput>
void ScaleRgb(const Conversion& job) {
  Paint<kOutput>(job, [in = job.source[0]](Tap column, Tap row) { return SampleRgb<kInput>(in, column, row); });
}
template void ScaleRgb<kRgb565, kRgb565>(const Conversion&);
template void ScaleRgb<kBgr24, kRgb565>(const Conversion&);
template void ScaleRgb<kBgr24, kBgr24>(const Conversion&);

}  // namespace zvmp::colorconv
