/*
 * Works out, for each destination column and row, which two neighbouring source samples to blend
 * and with what weight. Each public function picks one rule for columns and one for rows, and
 * returns both lists of taps. The rules differ only in the position they give a destination
 * sample; `MakeTaps` splits that position into an index and a weight. No pixels are touched here,
 * so the result depends on the two sizes alone.
 */
#include "colorconv/sampling.h"

#include <algorithm>
#include <span>

namespace zvmp::colorconv {
namespace {

constexpr int kPositionBits = 16;
constexpr int kHalfWeight = kFullWeight / 2;

struct PatternStep {
  int offset;  // Of the source sample within its group.
  int weight;  // Of the sample after it.
};

// A group of `sources` samples gives one destination sample for each step.
struct Pattern {
  int sources;
  std::span<const PatternStep> steps;
};

constexpr PatternStep kTwoFromOne[] = {{0, 0}, {0, kHalfWeight}};
constexpr PatternStep kThreeFromTwo[] = {{0, 0}, {0, 21}, {1, 11}};
constexpr PatternStep kFiveFromTwo[] = {{0, 0}, {0, 12}, {0, 25}, {1, 6}, {1, 13}};
constexpr PatternStep kSixFromFour[] = {{0, 0}, {0, 21}, {1, 11}, {2, 0}, {2, 21}, {3, 0}};
// Eight steps advance seven samples. The last step has no weight, so that a group never blends
// with the one after it.
constexpr PatternStep kSixteenFromFourteen[] = {{0, 0},   {0, 28},  {1, 24}, {2, 20}, {3, 16}, {4, 12},
                                                {5, 8},   {6, 4},   {7, 0},  {7, 28}, {8, 24}, {9, 20},
                                                {10, 16}, {11, 12}, {12, 8}, {13, 0}};

// `place` gives a destination sample's position, in source samples times `kFullWeight`.
template <typename Place>
std::vector<Tap> MakeTaps(int source, int destination, Place place) {
  std::vector<Tap> taps(destination);
  for (int i = 0; i < destination; ++i) {
    const int position = place(i);
    const int index = position / kFullWeight;
    // The last sample is paired with itself. Only the second index is clamped, so `place` must
    // stay within 0 and (source - 1) * kFullWeight, plus a fraction.
    taps[i] = {index, std::min(index + 1, source - 1), position % kFullWeight};
  }
  return taps;
}

std::vector<Tap> EvenTaps(int source, int destination) {
  // First and last samples map to each other, hence the lengths less one; `destination` must be at
  // least 2. Rounding the step down keeps the last position from passing source - 1.
  const int step = ((source - 1) << kPositionBits) / (destination - 1);
  return MakeTaps(source, destination, [&](int i) { return i * step >> (kPositionBits - kWeightBits); });
}

// The result stays below `source`, as i is below `destination`. The product is taken in 64 bits so
// that it can't overflow.
int Nearest(int i, int source, int destination) { return static_cast<int>(int64_t{i} * source / destination); }

std::vector<Tap> NearestTaps(int source, int destination) {
  return MakeTaps(source, destination, [&](int i) { return Nearest(i, source, destination) * kFullWeight; });
}

// In the doubled row, sample i is preceded by its average with sample i - 1.
std::vector<Tap> DoubledNearestTaps(int source, int destination) {
  // Index 3 of the doubled row becomes 2 halves, which is sample 1 itself; index 4 becomes 3
  // halves, midway between samples 1 and 2. Index 0 has no predecessor and is held at sample 0.
  return MakeTaps(source, destination,
                  [&](int i) { return std::max(Nearest(i, 2 * source, destination) - 1, 0) * kHalfWeight; });
}

std::vector<Tap> PatternTaps(int source, int destination, Pattern pattern) {
  const int period = static_cast<int>(pattern.steps.size());
  return MakeTaps(source, destination, [&](int i) {
    const PatternStep step = pattern.steps[i % period];
    // With `kThreeFromTwo`, i = 4 is step 1 of group 1: the sample is 1 * 2 + 0 = 2, blended with
    // sample 3 at weight 21.
    return (i / period * pattern.sources + step.offset) * kFullWeight + step.weight;
  });
}

}  // namespace

Sampling SampleBilinear(Size source, Size destination) {
  return {EvenTaps(source.width, destination.width), EvenTaps(source.height, destination.height)};
}

Sampling SampleNearest(Size source, Size destination) {
  return {NearestTaps(source.width, destination.width), NearestTaps(source.height, destination.height)};
}

Sampling SampleDoubledNearest(Size source, Size destination) {
  // Only columns are doubled; rows repeat or skip whole source rows without blending.
  return {DoubledNearestTaps(source.width, destination.width), NearestTaps(source.height, destination.height)};
}

Sampling SampleThreeHalves(Size source, Size destination) {
  return {PatternTaps(source.width, destination.width, {2, kThreeFromTwo}),
          EvenTaps(source.height, destination.height)};
}

Sampling SampleFiveHalves(Size source, Size destination) {
  return {PatternTaps(source.width, destination.width, {2, kFiveFromTwo}),
          PatternTaps(source.height, destination.height, {1, kTwoFromOne})};
}

Sampling SampleQvgaToWqvga(Size source, Size destination) {
  return {PatternTaps(source.width, destination.width, {4, kSixFromFour}),
          PatternTaps(source.height, destination.height, {14, kSixteenFromFourteen})};
}

}  // namespace zvmp::colorconv
