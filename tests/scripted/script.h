// What the scripted module hands its calls to. The module has no behaviour of its own: that is in the test program,
// where a test can see and steer it.
#pragma once

#include <string_view>

#include "zvmp/modules/player_plugins.h"

namespace zvmp::test {

struct EngineScript {
  /// For the calls that have at most a number or a text, by the end of their names: "Play", "Open".
  virtual ModuleResult Call(std::string_view name, int64_t number = 0, const char16_t* text = nullptr) = 0;
  virtual ModuleResult SetConfig(EngineConfig id, const void* data, uint32_t size) = 0;
  virtual ModuleResult GetConfig(EngineConfig id, void* out, uint32_t size) = 0;
  virtual ModuleResult RegisterCallBack(const EngineCallbackTable& table) = 0;
  virtual ModuleResult GetPosition(uint32_t* milliseconds) = 0;
  virtual ModuleResult SetPositionEx(EngineSeekRecord* record) = 0;
  virtual ModuleResult PushData(const uint8_t* data, int32_t size, uint32_t* taken) = 0;

 protected:
  ~EngineScript() = default;
};

struct ModuleScript {
  virtual EngineScript* NewEngine() = 0;
  virtual void OnEngineDestroyed() = 0;
  virtual bool HasTags() = 0;
  virtual const EngineMetadataItem* Tag(MetadataType type) = 0;
  virtual ComPtr<ITVStatusMonitor> StatusMonitor() = 0;
  virtual ComPtr<ICustomizePlugin> CustomizePlugin() = 0;

 protected:
  ~ModuleScript() = default;
};

ZVMP_EXPORT void AttachModuleScript(ModuleScript* script);

}  // namespace zvmp::test
