/*
 * Loads the scripted module, attaches this object to it as its script, and links the module's file
 * into the test's folder under the names a player looks for. The player's engines are then made by
 * `NewEngine` and stay owned here, so a test can still question one that its player has let go.
 * The destructor waits for the count of live engines to reach zero.
 */
#include "scripted/scripted_modules.h"

#include <gtest/gtest.h>

#include "support/event_log.h"
#include "support/files.h"

namespace zvmp::test {

ScriptedModules::ScriptedModules(std::filesystem::path folder, Variant variant)
    : folder_(std::move(folder)),
      file_(BinFolder() / "scripted" / (variant == kComplete ? "scripted.so" : "without_play.so")),
      module_(platform::Module::Load(file_.string())) {
  auto* attach = module_.Find<decltype(AttachModuleScript)>("AttachModuleScript");
  if (attach == nullptr) throw std::runtime_error("cannot load " + file_.string());
  attach(this);
  Install(kEngineModuleName);
}

ScriptedModules::~ScriptedModules() {
  EXPECT_TRUE(Eventually([this] { return live_engines_ == 0; })) << "a player was not released";
}

// A link, so that the player loads the very module that the script is attached to.
void ScriptedModules::Install(std::u16string_view name) {
  std::filesystem::remove(folder_ / name);
  std::filesystem::create_symlink(file_, folder_ / name);
}

ScriptedEngine& ScriptedModules::Engine(size_t index) {
  const std::lock_guard lock(mutex_);
  return *engines_.at(index);
}

EngineScript* ScriptedModules::NewEngine() {
  const std::lock_guard lock(mutex_);
  ++live_engines_;
  // Held by pointer, so that a reference from `Engine` survives the vector's growth.
  return engines_.emplace_back(std::make_unique<ScriptedEngine>()).get();
}

ScriptedStatusMonitor& ScriptedModules::InstallStatusMonitor() {
  Install(kStatusMonitorModuleName);
  return *monitor_;
}

ScriptedCustomizePlugin& ScriptedModules::InstallCustomizePlugin() {
  Install(kCustomizePluginModuleName);
  return *plugin_;
}

void ScriptedModules::SetTag(MetadataType type, MetadataKind kind, std::string_view bytes) {
  StoredTag& tag = tags_[type];
  tag.bytes = bytes;
  // Points into the map's own copy, not the caller's `bytes`; it holds until this type is set
  // again.
  tag.item = {.kind = kind, .data = tag.bytes.data(), .length = static_cast<uint32_t>(bytes.size())};
}

}  // namespace zvmp::test
