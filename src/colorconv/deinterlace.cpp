#include "colorconv/deinterlace.h"

#include <algorithm>
#include <cstdlib>

#include "colorconv/pixels.h"

namespace zvmp::colorconv {
namespace {

// The side of the blocks that the adaptive mode judges one by one.
constexpr int kCombBlock = 8;

// A rectangle of the source. Its neighbours in the plane can be read too.
struct Area {
  SourcePlane plane;
  Size size;

  int operator()(int x, int y) const { return plane.Row(y)[x]; }
  int Average(int x, int row, int other_row) const { return ((*this)(x, row) + (*this)(x, other_row)) >> 1; }
  bool IsLastRow(int y) const { return y == size.height - 1; }

  int SquaredDifference(int row, int other_row) const {
    int sum = 0;
    for (int x = 0; x < size.width; ++x) {
      const int difference = (*this)(x, row) - (*this)(x, other_row);
      sum += difference * difference;
    }
    return sum;
  }
};

// A filter gives the new value of the sample at (x, y).
using Filter = int (*)(const Area& in, int x, int y);

int Keep(const Area& in, int x, int y) { return in(x, y); }
int RepeatAbove(const Area& in, int x, int y) { return in(x, y - 1); }
int AverageWithAbove(const Area& in, int x, int y) { return in.Average(x, std::max(y - 1, 0), y); }
int AverageWithBelow(const Area& in, int x, int y) { return in.Average(x, y, y + 1); }
int AverageNeighbours(const Area& in, int x, int y) { return in.Average(x, y - 1, y + 1); }
int SmoothLightly(const Area& in, int x, int y) { return (in(x, y - 1) + 6 * in(x, y) + in(x, y + 1) + 4) >> 3; }
int Smooth(const Area& in, int x, int y) { return (in(x, y - 1) + 2 * in(x, y) + in(x, y + 1) + 2) >> 2; }

int FiveTap(const Area& in, int x, int y) {
  const auto at = [&](int offset) { return in(x, std::clamp(y + offset, 0, in.size.height - 1)); };
  return ClampToByte((4 * (at(-1) + at(1)) + 2 * at(0) - at(-2) - at(2) + 4) >> 3);
}

// Interpolates along a diagonal if it alone fits better than the vertical. Reads columns x - 4 to x + 5.
int FollowEdge(const Area& in, int x, int y) {
  const auto cost = [&](int slope) {
    int sum = 0;
    for (int column = x - 3; column <= x + 4; ++column) {
      sum += std::abs(in(column - slope, y - 1) - in(column + slope, y + 1));
    }
    return sum;
  };
  const int vertical = cost(0);
  const int slope = (cost(1) < vertical) - (cost(-1) < vertical);
  return (in(x - slope, y - 1) + in(x + slope, y + 1)) >> 1;
}

template <Filter kFilter>
void FilterRow(const Area& in, DestinationPlane out, int y) {
  uint8_t* row = out.Row(y);
  for (int x = 0; x < in.size.width; ++x) row[x] = uint8_t(kFilter(in, x, y));
}

// One filter for the even rows, one for the odd rows, and one for the last of those.
template <Filter kEven, Filter kOdd, Filter kLast = kOdd>
void FilterRows(Area in, DestinationPlane out) {
  for (int y = 0; y < in.size.height; y += 2) {
    FilterRow<kEven>(in, out, y);
    in.IsLastRow(y + 1) ? FilterRow<kLast>(in, out, y + 1) : FilterRow<kOdd>(in, out, y + 1);
  }
}

// Combing shows as rows that differ more from their neighbours than from the next rows of their own field. This
// test reads the two rows below the block.
bool IsCombed(const Area& block) {
  constexpr int kNoiseFloor = 32;
  for (int y = 0; y < block.size.height; y += 2) {
    const int adjacent = block.SquaredDifference(y, y + 1) + block.SquaredDifference(y + 1, y + 2);
    const int same_field = block.SquaredDifference(y, y + 2) + block.SquaredDifference(y + 1, y + 3);
    if (same_field < 6 * adjacent / 8 && adjacent > kNoiseFloor) return true;
  }
  return false;
}

// The test for a block of any size, which reads nothing outside it.
bool IsCombedWithin(const Area& block) {
  constexpr int kCombedPairs = 2;
  int pairs = 0;
  for (int y = 0; y + 2 < block.size.height; y += 2) {
    const int adjacent = block.SquaredDifference(y, y + 1);
    pairs += block.SquaredDifference(y, y + 2) < adjacent && adjacent > block.size.height / 2;
  }
  return pairs >= kCombedPairs;
}

void FilterAdaptively(const Area& in, DestinationPlane to) {
  for (int top = 0; top < in.size.height; top += kCombBlock) {
    for (int left = 0; left < in.size.width; left += kCombBlock) {
      const Size rest{in.size.width - left, in.size.height - top};
      const Area block{{in.plane.At(left, top), 1, in.plane.y_step},
                       {std::min(rest.width, kCombBlock), std::min(rest.height, kCombBlock)}};
      const DestinationPlane out{to.At(left, top), 1, to.y_step};
      const bool in_last_band_or_narrow = rest.height <= kCombBlock || rest.width < kCombBlock;
      const bool between_whole_blocks = left > 0 && rest.width >= 2 * kCombBlock;

      if (in_last_band_or_narrow) {
        IsCombedWithin(block) ? FilterRows<Keep, AverageNeighbours, AverageWithAbove>(block, out)
                              : FilterRows<Keep, Smooth, AverageWithAbove>(block, out);
      } else if (!IsCombed(block)) {
        FilterRows<Keep, SmoothLightly>(block, out);
      } else if (between_whole_blocks) {
        FilterRows<Keep, FollowEdge>(block, out);
      } else {
        FilterRows<Keep, AverageNeighbours>(block, out);
      }
    }
  }
}

}  // namespace

void DeinterlacePlane(DeinterlaceMode mode, SourcePlane from, DestinationPlane to, Size size) {
  const Area in{from, size};
  switch (mode) {
    case DeinterlaceMode::kDouble: return FilterRows<Keep, RepeatAbove>(in, to);
    case DeinterlaceMode::kDoubleKeepLastPair: return FilterRows<Keep, RepeatAbove, Keep>(in, to);
    case DeinterlaceMode::kAverageRows: return FilterRows<AverageWithAbove, AverageWithAbove>(in, to);
    case DeinterlaceMode::kAverageFields: return FilterRows<AverageWithBelow, AverageWithAbove>(in, to);
    case DeinterlaceMode::kInterpolate: return FilterRows<Keep, AverageNeighbours, Keep>(in, to);
    case DeinterlaceMode::kAdaptive: return FilterAdaptively(in, to);
    default: return FilterRows<Keep, FiveTap>(in, to);
  }
}

}  // namespace zvmp::colorconv
