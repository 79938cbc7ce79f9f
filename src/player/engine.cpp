#include "player/engine.h"

#include "framework/module_folder.h"
#include "zvmp/player.h"

// The entry point of that name, with the type that the contract gives it; null when it is missing.
#define ENTRY_POINT(name) module_.Find<decltype(name)>(#name)

namespace zvmp {

template <typename Function, typename... Arguments>
HRESULT Engine::Call(Function* entry, Arguments... arguments) const {
  return Exists() && entry != nullptr && entry(handle_, arguments...) == ZVMP_OK ? S_OK : E_FAIL;
}

Engine::Engine() : module_(platform::Module::Load(ModuleFolder() + kEngineModuleName)) {
  auto* initialize = ENTRY_POINT(ZV_Player_Initialize);
  if (initialize == nullptr || initialize(&handle_) != ZVMP_OK) handle_ = nullptr;
  char16_t folder[kMaxPath + 1] = {};
  if (CopyText(ModuleFolder(), folder) > 0) Set(EngineConfig::kModuleFolder, folder);
}

Engine::~Engine() {
  auto* destroy = ENTRY_POINT(ZV_Player_Destroy);
  if (Exists() && destroy != nullptr) destroy(&handle_);
}

HRESULT Engine::SetBytes(EngineConfig id, const void* data, uint32_t size) const {
  return Call(ENTRY_POINT(ZV_Player_SetConfig), id, data, size);
}

HRESULT Engine::GetBytes(EngineConfig id, void* out, uint32_t size) const {
  return Call(ENTRY_POINT(ZV_Player_GetConfig), id, out, size);
}

HRESULT Engine::SetLanguage(uint32_t packed) const {
  return Set(EngineConfig::kLanguage, __builtin_bswap32(packed) >> 8);
}

HRESULT Engine::Open(const EngineCallbackTable& callbacks, const std::u16string& url) const {
  if (Failed(Call(ENTRY_POINT(ZV_Player_RegisterCallBack), &callbacks))) return E_FAIL;
  auto* open = ENTRY_POINT(ZV_Player_Open);
  const ModuleResult result = open != nullptr ? open(handle_, url.c_str()) : ZVMP_E_FAIL;
  if (result == ZVMP_OK) return S_OK;
  Close();
  return result == ZVMP_E_BAD_MEDIA || result == ZVMP_E_NO_DECODER ? ZVMP_E_MEDIA_UNSUPPORTED : E_FAIL;
}

HRESULT Engine::Close() const { return Call(ENTRY_POINT(ZV_Player_Close)); }
HRESULT Engine::Play() const { return Call(ENTRY_POINT(ZV_Player_Play)); }
HRESULT Engine::Stop() const { return Call(ENTRY_POINT(ZV_Player_Stop)); }
HRESULT Engine::Pause() const { return Call(ENTRY_POINT(ZV_Player_Pause)); }
HRESULT Engine::Resume() const { return Call(ENTRY_POINT(ZV_Player_Resume)); }
HRESULT Engine::ShowNextFrame() const { return Call(ENTRY_POINT(ZV_Player_ShowNextFrame)); }
HRESULT Engine::FastForward() const { return Call(ENTRY_POINT(ZV_Player_FastForward)); }
HRESULT Engine::FastScan(bool forward) const { return Call(ENTRY_POINT(ZV_Player_FastScan), forward ? 1 : -1); }

HRESULT Engine::GetPosition(uint32_t* milliseconds) const {
  return Call(ENTRY_POINT(ZV_Player_GetPosition), milliseconds);
}

HRESULT Engine::SetPosition(uint32_t milliseconds) const {
  return Call(ENTRY_POINT(ZV_Player_SetPosition), milliseconds);
}

HRESULT Engine::SetPositionEx(EngineSeekRecord* record) const {
  return Call(ENTRY_POINT(ZV_Player_SetPositionEx), record);
}

HRESULT Engine::PushData(const uint8_t* data, int32_t size, uint32_t* taken) const {
  return Call(ENTRY_POINT(ZV_Player_PushData), data, size, taken);
}

HRESULT Engine::OpenSubtitle(const std::u16string& file) const {
  return Call(ENTRY_POINT(ZV_Player_External_Subtitle_Open), file.c_str());
}

Engine::Tags::Tags(const Engine& engine, const std::u16string& file) : module_(engine.module_) {
  uint32_t status = 0;
  if (auto* create = ENTRY_POINT(ZV_MetaData_Create)) handle_ = create(file.c_str(), &status);
}

Engine::Tags::~Tags() {
  auto* release = ENTRY_POINT(ZV_MetaData_Release);
  if (handle_ != nullptr && release != nullptr) release(handle_);
}

const EngineMetadataItem* Engine::Tags::Find(MetadataType type) const {
  auto* find = ENTRY_POINT(ZV_MetaData_GetDataByType);
  return handle_ != nullptr && find != nullptr ? find(handle_, type) : nullptr;
}

}  // namespace zvmp
