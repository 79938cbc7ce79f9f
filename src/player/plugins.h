// The player's optional plug-ins. Without its module, each does nothing and changes nothing.
#pragma once

#include <array>
#include <optional>

#include "framework/language.h"
#include "platform/module.h"
#include "zvmp/modules/player_plugins.h"

namespace zvmp {

class StatusMonitor {
 public:
  /// Both are called while no other thread uses the object. After `Unload` the function is not called any more.
  void LoadStatusMonitor(StatusMonitorFunction* function, void* context);
  void Unload();

  /// Null without the plug-in.
  ITVStatusMonitor* Get() const { return monitor_.Get(); }
  void Update() const;
  void Report(uint32_t* status) const;

  void CountBytes(uint32_t count) const;
  void CountVideoFrame() const;
  void CountAudioFrame() const;

 private:
  platform::Module module_;
  ComPtr<ITVStatusMonitor> monitor_;
  ComPtr<IStatusChannel> data_;
  ComPtr<IStatusChannel> video_;
  ComPtr<IStatusChannel> audio_;
};

class Customization {
 public:
  /// Loads the module from the executable's folder.
  Customization();

  /// Both are null without the plug-in.
  ICustomizePlugin* Get() const { return plugin_.Get(); }
  ComPtr<IFrameHandler> FrameHandler() const;

  bool AllowsEngineClose() const;
  bool AllowsStopAtEnd() const;
  bool AllowsSnapshot() const;
  /// Packed.
  std::optional<uint32_t> PreferredLanguage() const;

 private:
  const platform::Module module_;
  ComPtr<ICustomizePlugin> plugin_;
};

}  // namespace zvmp
