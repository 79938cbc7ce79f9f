// One module that is the engine and both plug-ins, under whichever name it is installed.
#include "script.h"

namespace zvmp {
namespace {

// Belongs to the test program and must be attached before any of the functions below that use it,
// since none checks for null. The protected destructor keeps the module from deleting it.
test::ModuleScript* script = nullptr;

// The handle is the EngineScript pointer itself, as NewEngine returned it, so no lookup is needed.
test::EngineScript& Of(EngineHandle engine) { return *static_cast<test::EngineScript*>(engine); }

}  // namespace

void test::AttachModuleScript(ModuleScript* attached) { script = attached; }

ModuleResult ZV_Player_Initialize(EngineHandle* engine) {
  *engine = script->NewEngine();
  return ZVMP_OK;
}
ModuleResult ZV_Player_Destroy(EngineHandle* engine) {
  // The caller's handle is cleared first, while the call still runs on the old pointer. The script
  // hears of the end only after the engine has handled "Destroy", and does so even if that failed.
  const ModuleResult result = Of(std::exchange(*engine, nullptr)).Call("Destroy");
  script->OnEngineDestroyed();
  return result;
}
ModuleResult ZV_Player_SetConfig(EngineHandle engine, EngineConfig id, const void* data, uint32_t size) {
  return Of(engine).SetConfig(id, data, size);
}
ModuleResult ZV_Player_GetConfig(EngineHandle engine, EngineConfig id, void* out, uint32_t size) {
  return Of(engine).GetConfig(id, out, size);
}
ModuleResult ZV_Player_RegisterCallBack(EngineHandle engine, const EngineCallbackTable* table) {
  return Of(engine).RegisterCallBack(*table);
}
ModuleResult ZV_Player_Open(EngineHandle engine, const char16_t* url) { return Of(engine).Call("Open", 0, url); }
ModuleResult ZV_Player_Close(EngineHandle engine) { return Of(engine).Call("Close"); }
#ifndef WITHOUT_PLAY
// A build with WITHOUT_PLAY defined has every other function but not this one.
ModuleResult ZV_Player_Play(EngineHandle engine) { return Of(engine).Call("Play"); }
#endif
ModuleResult ZV_Player_Stop(EngineHandle engine) { return Of(engine).Call("Stop"); }
ModuleResult ZV_Player_Pause(EngineHandle engine) { return Of(engine).Call("Pause"); }
ModuleResult ZV_Player_Resume(EngineHandle engine) { return Of(engine).Call("Resume"); }
ModuleResult ZV_Player_ShowNextFrame(EngineHandle engine) { return Of(engine).Call("ShowNextFrame"); }
ModuleResult ZV_Player_FastForward(EngineHandle engine) { return Of(engine).Call("FastForward"); }
ModuleResult ZV_Player_FastScan(EngineHandle engine, int32_t direction) {
  return Of(engine).Call("FastScan", direction);
}
ModuleResult ZV_Player_GetPosition(EngineHandle engine, uint32_t* milliseconds) {
  return Of(engine).GetPosition(milliseconds);
}
ModuleResult ZV_Player_SetPosition(EngineHandle engine, uint32_t milliseconds) {
  return Of(engine).Call("SetPosition", milliseconds);
}
ModuleResult ZV_Player_SetPositionEx(EngineHandle engine, EngineSeekRecord* record) {
  return Of(engine).SetPositionEx(record);
}
ModuleResult ZV_Player_PushData(EngineHandle engine, const uint8_t* data, int32_t size, uint32_t* taken) {
  return Of(engine).PushData(data, size, taken);
}
ModuleResult ZV_Player_External_Subtitle_Open(EngineHandle engine, const char16_t* file) {
  // Logged as "Subtitle", so that is also the name under which a test makes it fail.
  return Of(engine).Call("Subtitle", 0, file);
}

// The script serves as a non-null token for the handle. The two functions below ignore it, and
// releasing has nothing to free.
MetadataHandle ZV_MetaData_Create(const char16_t*, uint32_t*) { return script->HasTags() ? script : nullptr; }
const EngineMetadataItem* ZV_MetaData_GetDataByType(MetadataHandle, MetadataType type) { return script->Tag(type); }
ModuleResult ZV_MetaData_Release(MetadataHandle) { return ZVMP_OK; }

HRESULT CoCreateTVStatusMonitor(ITVStatusMonitor** out) {
  *out = script->StatusMonitor().Detach();
  return S_OK;
}
HRESULT CoCreateZvCustomizePlugin(const GUID& iid, void** out) {
  // QueryInterface takes a reference of its own for the caller, so the temporary pointer may drop
  // its one at the end of the statement.
  return script->CustomizePlugin()->QueryInterface(iid, out);
}

}  // namespace zvmp
