#include "player/video_target.h"

#include "zvmp/event_sink.h"

namespace zvmp {
namespace {

constexpr size_t kDisplayTargetWords = 3;

int32_t Edge(int32_t origin, int32_t extent) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{origin} + extent, INT32_MIN, INT32_MAX));
}

}  // namespace

HRESULT VideoTarget::SetVideoWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!engine_.Exists()) return E_POINTER;
  if (window != nullptr) {
    const HRESULT result = engine_.Set(EngineConfig::kWindow, window);
    if (Succeeded(result)) KeepWindow(window);
    return result;
  }
  const EngineRectangle rectangle = {x, y, Edge(x, width), Edge(y, height)};
  rectangle_.Set(rectangle);
  return engine_.Set(EngineConfig::kVideoRectangle, rectangle);
}

HRESULT VideoTarget::SetDisplayTarget(const uintptr_t* block, uint32_t size) {
  if (!engine_.Exists()) return E_POINTER;
  if (block == nullptr || size < kDisplayTargetWords * sizeof *block) return E_INVALIDARG;
  const DisplayTarget target = {block[0], block[2]};
  display_target_.Set(target);
  return Send(target);
}

void VideoTarget::Forget() {
  window_.Set(nullptr);
  display_target_.Set(std::nullopt);
}

HRESULT VideoTarget::ApplySurface() const {
  const auto target = display_target_.Get();
  return target ? Send(*target) : engine_.Set(EngineConfig::kWindow, Window());
}

void VideoTarget::ApplyRectangle() const {
  if (Window() == nullptr) engine_.Set(EngineConfig::kVideoRectangle, rectangle_.Get());
}

HRESULT VideoTarget::Send(const DisplayTarget& target) const {
  engine_.SetBytes(EngineConfig::kDisplayTarget0, FromParam<void>(target.word0), sizeof target.word0);
  return engine_.SetBytes(EngineConfig::kDisplayTarget2, FromParam<void>(target.word2), sizeof target.word2);
}

}  // namespace zvmp
