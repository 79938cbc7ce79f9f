/*
 * Turns conversion settings into a plan: block-aligned sizes, the rotation to apply, and the
 * kernel and sampler that do the work. The format code is looked up in one table, whose row says
 * how rotation and scaling are treated and names a chooser function. Requests that the row does
 * not allow are turned away before the chooser runs, so choosers check nothing themselves. Where a
 * kernel has vector builds, `Fastest` picks one while the plan is made, so a later change of the
 * build limit does not affect an existing plan.
 */
#include "colorconv/dispatch.h"

#include <algorithm>

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;
using enum ColorFormatCode;

enum class ScaleType {
  kEqual,
  kEnlarged,     // Both wider and taller.
  kOther,        // Smaller or unchanged in at least one direction.
  kFiveHalves,   // 2.5 times as wide and twice as tall.
  kThreeHalves,  // 1.5 times as wide, at any height.
  kQvgaToWqvga,
};

struct Request {
  ScaleType scale_type;
  ScaleMode scale_mode;
  // Also false when a rotation was asked for but the code ignores it.
  bool rotated;
};

// The first matching kind wins. Ratios are compared by cross-multiplying, so nothing is lost to
// integer division: 160 to 400 columns gives 800 == 800, which is `kFiveHalves` if the rows double
// too. Without `fixed_ratios` the same pair is plain `kEnlarged`.
ScaleType ClassifyScale(Size from, Size to, bool fixed_ratios) {
  if (from == to) return ScaleType::kEqual;
  if (fixed_ratios) {
    if (2 * to.width == 5 * from.width && to.height == 2 * from.height) return ScaleType::kFiveHalves;
    if (from == kQvga && to == kWqvga) return ScaleType::kQvgaToWqvga;
    // The height is not looked at: 640 x 480 to 960 x 240 lands here although it loses rows.
    if (2 * to.width == 3 * from.width) return ScaleType::kThreeHalves;
  }
  return to.width > from.width && to.height > from.height ? ScaleType::kEnlarged : ScaleType::kOther;
}

Method ChooseRgb565(const Request& request) {
  const Kernel stretch = Fastest(StretchLinesBuilds<kRgb565>());
  switch (request.scale_type) {
    case ScaleType::kEqual:
      // The vector builds are for upright pictures only, so a rotated one takes the plain kernel,
      // which writes through the rotation steps.
      return {request.rotated ? YuvToRgb<kYuv420, kRgb565> : Fastest(Yuv420ToRgbBuilds<kRgb565>())};
    case ScaleType::kEnlarged:
      if (!request.rotated && request.scale_mode == ScaleMode::kNearest) return {stretch, SampleNearest};
      if (!request.rotated && request.scale_mode == ScaleMode::kDoubledNearest)
        return {stretch, SampleDoubledNearest};
      // Rotated pictures end up here whatever their scale mode, and so does `kFixedRatios` when no
      // fixed ratio matched.
      return {stretch, SampleBilinear};
    case ScaleType::kFiveHalves: return {stretch, SampleFiveHalves};
    case ScaleType::kThreeHalves: return {stretch, SampleThreeHalves};
    case ScaleType::kQvgaToWqvga: return {stretch, SampleQvgaToWqvga};
    case ScaleType::kOther: break;
  }
  // The nearest modes have no effect here: unless both sides grow, sampling is bilinear.
  return {Fastest(ScaleYuv420Builds<kRgb565>()), SampleBilinear};
}

// For 24- and 32-bit output, only upright pictures are enlarged through the line cache.
template <PixelFormat kOutput>
Method ChooseTrueColor(const Request& request) {
  if (request.scale_type == ScaleType::kEqual) return {YuvToRgb<kYuv420, kOutput>};
  // The fixed-ratio kinds count as enlarging, even `kThreeHalves` with fewer rows, but are sampled
  // bilinearly like the rest.
  const bool by_lines = !request.rotated && request.scale_type != ScaleType::kOther;
  return {Fastest(by_lines ? StretchLinesBuilds<kOutput>() : ScaleYuv420Builds<kOutput>()), SampleBilinear};
}

Method ChooseBgrx32(const Request& request) {
  if (request.scale_type == ScaleType::kEqual && !request.rotated) return {Fastest(Yuv420ToRgbBuilds<kBgrx32>())};
  const Kernel expand = Fastest(ExpandLinesToBgrx32Builds());
  if (request.scale_type == ScaleType::kFiveHalves) return {expand, SampleFiveHalves};
  if (request.scale_type == ScaleType::kThreeHalves) return {expand, SampleThreeHalves};
  // Takes what is left, including rotated pictures of equal size and `kQvgaToWqvga`, which has no
  // sampler of its own for this output.
  return ChooseTrueColor<kBgrx32>(request);
}

Method ChooseNv12Splitter(const Request&) { return {Fastest(Nv12ToYuv420Builds())}; }

Method ChooseYuv420(const Request& request) {
  // Holds for rotated pictures too, since the copy writes through the rotation steps.
  if (request.scale_type == ScaleType::kEqual) return {CopyYuv420};
  return {Fastest(ScaleYuv420Builds<kYuv420>()), SampleBilinear};
}

template <Kernel kKernel>
Method Unscaled(const Request&) {
  return {kKernel};
}

// Equal sizes take this path as well, through the same kernel and sampler.
template <Kernel kKernel>
Method Bilinear(const Request&) {
  return {kKernel, SampleBilinear};
}

template <Kernel kEqualSize, Kernel kScaled>
Method EqualOrBilinear(const Request& request) {
  return request.scale_type == ScaleType::kEqual ? Method{kEqualSize} : Method{kScaled, SampleBilinear};
}

// What a code does when asked for a rotation, or for another size. Ignoring is refused too where the picture would
// not fit the destination.
enum class Support { kApplied, kIgnored, kRefused };
using enum Support;

struct CodeRule {
  ColorFormatCode code;
  Support rotation;
  Support scaling;
  // Called only once the rotation and the sizes have been allowed.
  Method (*choose)(const Request&);
};

// A code without a row here is refused, so a new conversion needs one. The lookup stops at the
// first match.
constexpr CodeRule kCodeRules[] = {
    {kYuv420ToYuv420, kApplied, kApplied, ChooseYuv420},
    {kYuv420ToRgb565, kApplied, kApplied, ChooseRgb565},
    {kYuv420ToBgr24, kApplied, kApplied, ChooseTrueColor<kBgr24>},
    {kYuv420ToBgrx32, kApplied, kApplied, ChooseBgrx32},
    {kYuv420ToYuyv, kIgnored, kIgnored, Unscaled<Yuv420ToPacked<kYuyv>>},
    {kYuv420ToUyvy, kIgnored, kIgnored, Unscaled<Yuv420ToPacked<kUyvy>>},
    {kYuv420ToNv12, kIgnored, kIgnored, Unscaled<Yuv420ToNv12>},
    {kYuv420ToKeyedRgb555, kRefused, kRefused, Unscaled<YuvToRgb<kYuv420, kKeyedRgb555>>},
    {kYuv422ToRgb565, kIgnored, kApplied, EqualOrBilinear<YuvToRgb<kYuv422, kRgb565>, ScaleYuv422ToRgb565>},
    {kYuv444ToRgb565, kApplied, kApplied, Bilinear<ScaleYuv444<kRgb565>>},
    {kYuv444ToBgr24, kApplied, kApplied, Bilinear<ScaleYuv444<kBgr24>>},
    {kYuv444ToBgrx32, kApplied, kApplied, Bilinear<ScaleYuv444<kBgrx32>>},
    {kRgb565ToYuv420, kApplied, kIgnored, Unscaled<RgbToYuv420<kRgb565>>},
    {kRgb565ToRgb565, kApplied, kApplied, Bilinear<ScaleRgb<kRgb565, kRgb565>>},
    {kRgb565ToBgrx32, kIgnored, kIgnored, Unscaled<Rgb565ToBgrx32>},
    {kBgr24ToRgb565, kApplied, kApplied, Bilinear<ScaleRgb<kBgr24, kRgb565>>},
    {kBgr24ToBgr24, kApplied, kApplied, Bilinear<ScaleRgb<kBgr24, kBgr24>>},
    {kBgrx32ToYuv420, kApplied, kIgnored, Unscaled<RgbToYuv420<kBgrx32>>},
    {kNv12ToYuv420, kIgnored, kIgnored, ChooseNv12Splitter},
    {kRgbx32ToYuv420, kApplied, kIgnored, Unscaled<RgbToYuv420<kRgbx32>>},
};

// Relies on the order of `RotationMode`: values after `kFlip` are refused for every code. An
// ignored quarter turn is refused because the picture would keep its width and height unswapped.
bool AllowsRotation(Support support, RotationMode mode) {
  if (mode > RotationMode::kFlip) return false;
  if (support == kRefused) return mode == RotationMode::kNone;
  return support == kApplied || (mode != RotationMode::kQuarterLeft && mode != RotationMode::kQuarterRight);
}

// With `kIgnored` the picture keeps its source size, so 320 x 240 into 640 x 480 passes, while 320
// x 240 into 160 x 480 does not.
bool AllowsSizes(Support support, Size from, Size to) {
  if (support == kRefused) return from == to;
  return support == kApplied || (to.width >= from.width && to.height >= from.height);
}

}  // namespace

std::optional<Plan> PlanConversion(const ColorConverterSettings& settings) {
  // Rounding comes before any comparison, so sizes that differ only by part of a block count as
  // equal.
  const Size from{RoundDownToBlock(settings.source_width), RoundDownToBlock(settings.source_height)};
  const Size to{RoundDownToBlock(settings.destination_width), RoundDownToBlock(settings.destination_height)};
  const CodeRule* rule = std::ranges::find(kCodeRules, settings.format_code, &CodeRule::code);
  // The test for the end of the table must stay first, as the others dereference `rule`.
  if (rule == std::end(kCodeRules) || !AllowsRotation(rule->rotation, settings.rotation) ||
      !AllowsSizes(rule->scaling, from, to)) {
    return std::nullopt;
  }
  // From here on an ignored rotation is gone, so the chooser may pick kernels that work upright
  // only.
  const RotationMode rotation = rule->rotation == kApplied ? settings.rotation : RotationMode::kNone;
  const bool rotated = rotation != RotationMode::kNone;
  const ScaleType scale_type = ClassifyScale(from, to, !rotated && settings.scale_mode == ScaleMode::kFixedRatios);
  return Plan{from, to, rotation, rule->choose({scale_type, settings.scale_mode, rotated})};
}

}  // namespace zvmp::colorconv
