// Puts scripted modules where a player will look for its own:
//
//   TempModuleFolder folder;  // Or a TempFolder that CoCreateZVSourceDeviceManager is given.
//   ScriptedModules modules(folder.Path());
//   ... make a player, open and play ...
//   EXPECT_TRUE(Eventually([&] { return modules.Engine().ReceivedSize() >= stream.size(); }));
#pragma once

#include <filesystem>
#include <memory>

#include "platform/module.h"
#include "scripted/scripted_engine.h"
#include "scripted/scripted_plugins.h"

namespace zvmp::test {

/// One at a time, made before the players and destroyed after them.
class ScriptedModules final : private ModuleScript {
 public:
  /// Installs the engine; `kWithoutPlay` one that lacks that entry point.
  enum Variant { kComplete, kWithoutPlay };
  explicit ScriptedModules(std::filesystem::path folder, Variant variant = kComplete);
  /// Waits for the players to go: one that was closed from a sink is destroyed by that sink's thread, as it
  /// returns.
  ~ScriptedModules();

  /// The engine of each player, in the order that they were made.
  ScriptedEngine& Engine(size_t index = 0);

  /// For the players made from now on. The customisation plug-in is found only when the folder is the executable's
  /// too (`platform::SetExecutableFolder`).
  ScriptedStatusMonitor& InstallStatusMonitor();
  ScriptedCustomizePlugin& InstallCustomizePlugin();

  /// Gives every file this tag. Until there is one, no file's tags can be read.
  void SetTag(MetadataType type, MetadataKind kind, std::string_view bytes);

 private:
  struct StoredTag {
    std::string bytes;
    EngineMetadataItem item;
  };

  void Install(std::u16string_view name);

  EngineScript* NewEngine() override;
  void OnEngineDestroyed() override { --live_engines_; }
  bool HasTags() override { return !tags_.empty(); }
  const EngineMetadataItem* Tag(MetadataType type) override {
    return tags_.contains(type) ? &tags_[type].item : nullptr;
  }
  ComPtr<ITVStatusMonitor> StatusMonitor() override { return monitor_; }
  ComPtr<ICustomizePlugin> CustomizePlugin() override { return plugin_; }

  const std::filesystem::path folder_;
  const std::filesystem::path file_;
  const platform::Module module_;
  std::mutex mutex_;
  std::atomic<int> live_engines_ = 0;
  std::vector<std::unique_ptr<ScriptedEngine>> engines_;
  std::map<MetadataType, StoredTag> tags_;
  const ComPtr<ScriptedStatusMonitor> monitor_ = MakeObject<ScriptedStatusMonitor>();
  const ComPtr<ScriptedCustomizePlugin> plugin_ = MakeObject<ScriptedCustomizePlugin>();
};

}  // namespace zvmp::test
