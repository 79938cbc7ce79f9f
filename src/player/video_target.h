// Where the engine is to put the picture.
#pragma once

#include "framework/lock.h"
#include "player/engine.h"

namespace zvmp {

/// A display target goes before a window, and a window before a rectangle.
class VideoTarget {
 public:
  explicit VideoTarget(const Engine& engine) : engine_(engine) {}

  HRESULT SetVideoWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);
  HRESULT SetDisplayTarget(const uintptr_t* block, uint32_t size);

  WindowHandle Window() const { return window_.Get(); }
  /// For the next time that the engine is opened.
  void KeepWindow(WindowHandle window) { window_.Set(window); }
  /// The rectangle stays.
  void Forget();

  /// The engine must be told the one before it is opened, and the other afterwards.
  HRESULT ApplySurface() const;
  void ApplyRectangle() const;

 private:
  struct DisplayTarget {
    uintptr_t word0;
    uintptr_t word2;
  };

  HRESULT Send(const DisplayTarget& target) const;

  const Engine& engine_;
  Shared<WindowHandle> window_;
  Shared<EngineRectangle> rectangle_;
  Shared<std::optional<DisplayTarget>> display_target_;
};

}  // namespace zvmp
