/*
 * Loads two optional modules and forwards to the objects that they create, so that without a
 * module the player keeps its own behaviour. The status monitor is given its callback and opens
 * three channels, which the counting methods write to; the customization object is asked through
 * hooks, and what a hook leaves unanswered falls back to a default.
 */
#include "player/plugins.h"

#include "framework/module_folder.h"

namespace zvmp {
namespace {

// The first word of what each channel is given.
constexpr uint32_t kBytesRead = 8;
constexpr uint32_t kVideoFrame = 1;
constexpr uint32_t kAudioFrame = 2;

void Put(const ComPtr<IStatusChannel>& channel, uint32_t kind, std::array<uint32_t, 2> words) {
  if (channel) channel->Put(kind, words.data());
}

template <typename Object, typename Hook>
bool KeepsFlag(const ComPtr<Object>& object, HRESULT (Hook::*ask)(uint32_t*)) {
  // Starts at 1, so that a hook that is not there, or one that leaves the flag alone, counts as
  // permission. The hook's HRESULT is not looked at.
  uint32_t flag = 1;
  if (const auto hook = object.template As<Hook>()) (*hook.*ask)(&flag);
  return flag != 0;
}

}  // namespace

void StatusMonitor::LoadStatusMonitor(StatusMonitorFunction* function, void* context) {
  module_ = platform::Module::Load(ModuleFolder() + kStatusMonitorModuleName);
  if (auto* create = module_.Find<decltype(CoCreateTVStatusMonitor)>("CoCreateTVStatusMonitor"))
    create(monitor_.Put());
  if (!monitor_) return;
  monitor_->SetCallback(function, context);
  for (auto* channel : {&data_, &video_, &audio_}) monitor_->OpenChannel(channel->Put());
  Update();
}

void StatusMonitor::Unload() {
  // The channels are let go before the monitor that opened them; `module_` stays loaded.
  for (auto* channel : {&data_, &video_, &audio_}) channel->Reset();
  monitor_.Reset();
}

void StatusMonitor::Update() const {
  if (monitor_) monitor_->Update();
}

void StatusMonitor::Report(uint32_t* status) const {
  if (monitor_ && status != nullptr) monitor_->Report(status);
}

void StatusMonitor::CountBytes(uint32_t count) const { Put(data_, kMonitorBytes, {kBytesRead, count}); }
// The word left out of the braces is 0, so the channel gets {1, 0} here and {2, 0} for audio.
void StatusMonitor::CountVideoFrame() const { Put(video_, kMonitorFrame, {kVideoFrame}); }
void StatusMonitor::CountAudioFrame() const { Put(audio_, kMonitorFrame, {kAudioFrame}); }

Customization::Customization()
    : module_(platform::Module::Load(platform::ExecutableFolder() + kCustomizePluginModuleName)) {
  if (auto* create = module_.Find<decltype(CoCreateZvCustomizePlugin)>("CoCreateZvCustomizePlugin")) {
    create(ICustomizePlugin::kIid, plugin_.PutVoid());
  }
}

ComPtr<IFrameHandler> Customization::FrameHandler() const {
  ComPtr<IFrameHandler> handler;
  if (plugin_) plugin_->GetFrameHandler(handler.Put());
  return handler;
}

bool Customization::AllowsEngineClose() const { return KeepsFlag(plugin_, &IEngineCloseHook::AllowEngineClose); }
bool Customization::AllowsStopAtEnd() const { return KeepsFlag(plugin_, &IEndOfPlayHook::AllowStopAtEnd); }
bool Customization::AllowsSnapshot() const { return KeepsFlag(FrameHandler(), &ISnapshotPolicy::AllowSnapshot); }

std::optional<uint32_t> Customization::PreferredLanguage() const {
  LanguageCode code = {};
  if (const auto hook = plugin_.As<ILanguageHook>()) hook->GetPreferredLanguage(code.data(), sizeof code);
  // A hook may fill every byte, so the last is forced to end the text. An array still zeroed has
  // an empty first byte and means no preference.
  code.back() = '\0';
  return code.front() != '\0' ? std::optional(PackLanguageCode(code)) : std::nullopt;
}

}  // namespace zvmp
