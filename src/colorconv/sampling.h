// Where each destination column and row lies in the source. The scalers differ mostly in these tables.
#pragma once

#include <cstdint>
#include <vector>

#include "colorconv/planes.h"

namespace zvmp::colorconv {

inline constexpr int kWeightBits = 5;
inline constexpr int kFullWeight = 1 << kWeightBits;

/// A place between two source samples. At the last sample, `next` is that sample again.
struct Tap {
  int index;
  int next;
  int weight;  ///< The share of `next`, out of `kFullWeight`.

  /// The blend of two values, times `kFullWeight`.
  template <typename Value>
  constexpr auto Sum(Value at_index, Value at_next) const {
    return at_index * (kFullWeight - weight) + at_next * weight;
  }
};

struct Sampling {
  std::vector<Tap> columns;
  std::vector<Tap> rows;
};

/// The only sizes that `SampleQvgaToWqvga` serves.
inline constexpr Size kQvga{320, 240};
inline constexpr Size kWqvga{480, 272};

using Sampler = Sampling (*)(Size source, Size destination);

/// Even 16.16 steps from the first sample to the last.
Sampling SampleBilinear(Size source, Size destination);
Sampling SampleNearest(Size source, Size destination);
/// The nearest of the source's columns and the points halfway between them.
Sampling SampleDoubledNearest(Size source, Size destination);
/// Fixed weights for 1.5 times the width; the rows as in `SampleBilinear`.
Sampling SampleThreeHalves(Size source, Size destination);
/// Fixed weights for 2.5 times the width and twice the height.
Sampling SampleFiveHalves(Size source, Size destination);
/// Fixed weights that leave out the last two source rows.
Sampling SampleQvgaToWqvga(Size source, Size destination);

}  // namespace zvmp::colorconv
