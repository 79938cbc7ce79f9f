/*
 * Plans a conversion once, then runs it on one frame after another. Creation checks the sizes,
 * lets `PlanConversion` pick a method and builds a context with that method's sampling and work
 * area. Each later call checks the planes, deinterlaces into the context's own buffers if a mode
 * is in force, and hands everything to the kernel as one job. Because those buffers and the mode
 * are changed during a call, calls on one context must not overlap.
 */
#include "colorconv/color_converter.h"

#include <new>
#include <vector>

#include "colorconv/deinterlace.h"
#include "colorconv/dispatch.h"

namespace zvmp::colorconv {

class ConverterContext {
 public:
  ConverterContext(const ColorConverterSettings& settings, const Plan& plan)
      : input_(InputOf(settings.format_code)),
        output_(OutputOf(settings.format_code)),
        fill_(static_cast<uint8_t>(settings.fill)),
        color_key_(settings.color_key),
        plan_(plan) {
    // A method without a sampler gets empty columns and rows, a null work area and size 0.
    if (!plan.method.sampler) return;
    sampling_ = plan.method.sampler(plan.source, plan.destination);
    work_size_ = ScalerWorkBytes(plan.source, plan.destination);
    work_ = std::make_unique_for_overwrite<uint8_t[]>(work_size_);  // Kernels write before they read.
  }

  // For other inputs the mode is dropped silently, so `DeinterlaceSource` only meets planar YUV.
  void SetDeinterlaceMode(DeinterlaceMode mode) {
    if (IsPlanarYuv(input_)) deinterlace_ = mode;
  }

  HRESULT ValidateAndConvert(const SourcePlanes& source, const Strides& source_strides,
                             const DestinationPlanes& destination, const Strides& destination_strides) {
    if (!HasPlanes(input_, source, source_strides) || !HasPlanes(output_, destination, destination_strides)) {
      return E_INVALIDARG;
    }
    const SourceFrame frame = ViewSource(input_, source, source_strides);
    // The job's members are evaluated before the kernel starts, so running out of memory while
    // deinterlacing leaves the destination untouched.
    plan_.method.kernel({
        .source = deinterlace_ == DeinterlaceMode::kNone ? frame : DeinterlaceSource(frame),
        .size = plan_.source,
        .destination =
            SetupRotationSteps(output_, plan_.rotation, plan_.destination, destination, destination_strides),
        .fill = fill_,
        .color_key = color_key_,
        .columns = sampling_.columns,
        .rows = sampling_.rows,
        .work = {work_.get(), work_size_},
    });
    return S_OK;
  }

 private:
  SourceFrame DeinterlaceSource(SourceFrame frame) {
    for (size_t i = 0; i < frame.size(); ++i) {
      const Size size = LayoutOf(input_)[i].Elements(plan_.source);
      // Sizes come from the fixed plan, so only the first deinterlaced frame allocates. A 4:2:0
      // source of 8 x 4 needs 32, 8 and 8 bytes.
      work_planes_[i].resize(size_t(size.width) * size.height);
      DeinterlacePlane(deinterlace_, frame[i], {work_planes_[i].data(), 1, size.width}, size);
      // The copy is packed and top-down, whatever the caller's stride was.
      frame[i] = {work_planes_[i].data(), 1, size.width};
    }
    return frame;
  }

  const PixelFormat input_;
  const PixelFormat output_;
  const uint8_t fill_;
  const uint32_t color_key_;
  const Plan plan_;
  Sampling sampling_;
  std::unique_ptr<uint8_t[]> work_;
  size_t work_size_ = 0;
  DeinterlaceMode deinterlace_ = DeinterlaceMode::kNone;
  std::array<std::vector<uint8_t>, 3> work_planes_;  // Empty until a frame is deinterlaced.
};

// Defined here because deleting needs the complete type, which the header only declares.
void ConverterContextDeleter::operator()(ConverterContext* context) const {
  std::default_delete<ConverterContext>()(context);
}

HRESULT CreateColorConverter(ColorConverterHandle* handle, const ColorConverterSettings& settings) try {
  if (!handle || *handle) return E_INVALIDARG;
  for (const int length :
       {settings.source_width, settings.source_height, settings.destination_width, settings.destination_height}) {
    if (!IsValidLength(length, kBlockSize)) return E_INVALIDARG;
  }
  const std::optional<Plan> plan = PlanConversion(settings);
  if (!plan) return E_NOTIMPL;
  // The handle changes only after construction succeeds, so an exception leaves it empty.
  handle->reset(std::make_unique<ConverterContext>(settings, *plan).release());
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT ConvertVideoFrame(const ColorConverterHandle& handle, const SourcePlanes& source,
                          const Strides& source_strides, const DestinationPlanes& destination,
                          const Strides& destination_strides, const ConvertOptions& options) try {
  const bool sets_mode = options.deinterlace != DeinterlaceMode::kNone;
  if (!handle) return sets_mode ? E_POINTER : E_INVALIDARG;
  // The mode is stored before the planes are checked, so it persists even if this frame is
  // rejected.
  if (sets_mode) handle->SetDeinterlaceMode(options.deinterlace);
  return handle->ValidateAndConvert(source, source_strides, destination, destination_strides);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT DestroyColorConverter(ColorConverterHandle& handle) {
  if (!handle) return E_INVALIDARG;
  // This leaves the handle empty, ready for `CreateColorConverter` again.
  handle.reset();
  return S_OK;
}

}  // namespace zvmp::colorconv
