// The module's entry points.

#include <utility>

#include "engine.h"
#include "metadata.h"

namespace zvmp {
namespace {

using av::Engine;

// No exception leaves the module.
template <typename Operation>
ModuleResult Guarded(Operation operation) {
  // A `bad_alloc` from `Own`, for example, reaches the player as `ZVMP_E_FAIL`.
  try {
    return operation();
  } catch (const std::exception&) {
    return ZVMP_E_FAIL;
  }
}

// Turns a handle back into its engine and runs one operation on it. The arguments are passed on as
// lvalues, so an operation with a reference parameter, such as `Push` with `taken`, writes to the
// variable of the entry point.
template <typename Operation, typename... Arguments>
ModuleResult Call(EngineHandle engine, Operation operation, Arguments&&... arguments) {
  if (engine == nullptr) return ZVMP_E_INVALIDARG;
  return Guarded([&] { return (static_cast<Engine*>(engine)->*operation)(arguments...); });
}

ModuleResult Enter(EngineHandle engine, EngineState state, int32_t direction = 1) {
  return Call(engine, &Engine::Enter, state, direction);
}

// libav would write about every damaged packet to the host's standard error.
void SilenceLibav() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace

ModuleResult ZV_Player_Initialize(EngineHandle* engine) {
  if (engine == nullptr) return ZVMP_E_INVALIDARG;
  // The log level holds for the whole process. `ZV_MetaData_Create` sets it as well, since either
  // may be the first call.
  SilenceLibav();
  return Guarded([engine] {
    *engine = std::make_unique<Engine>().release();
    return ZVMP_OK;
  });
}

ModuleResult ZV_Player_Destroy(EngineHandle* engine) {
  if (engine == nullptr) return ZVMP_E_INVALIDARG;
  // The caller's handle is null before the engine goes, so a second call with it destroys nothing
  // and still succeeds. The destructor closes the engine and so stops its thread.
  const std::unique_ptr<Engine> destroyed(static_cast<Engine*>(std::exchange(*engine, nullptr)));
  return ZVMP_OK;
}

ModuleResult ZV_Player_SetConfig(EngineHandle engine, EngineConfig id, const void* data, uint32_t size) {
  return Call(engine, &Engine::SetConfig, id, data, size);
}

ModuleResult ZV_Player_GetConfig(EngineHandle engine, EngineConfig id, void* out, uint32_t size) {
  return Call(engine, &Engine::GetConfig, id, out, size);
}

ModuleResult ZV_Player_RegisterCallBack(EngineHandle engine, const EngineCallbackTable* table) {
  // The table is dereferenced for the call, so null has to be refused before it; the URL and the
  // seek record below are treated alike.
  return table != nullptr ? Call(engine, &Engine::RegisterCallbacks, *table) : ZVMP_E_INVALIDARG;
}

ModuleResult ZV_Player_Open(EngineHandle engine, const char16_t* url) {
  return url != nullptr ? Call(engine, &Engine::Open, url) : ZVMP_E_INVALIDARG;
}

ModuleResult ZV_Player_Close(EngineHandle engine) { return Call(engine, &Engine::Close); }
ModuleResult ZV_Player_Stop(EngineHandle engine) { return Call(engine, &Engine::Stop); }
ModuleResult ZV_Player_Play(EngineHandle engine) { return Enter(engine, EngineState::kPlaying); }
ModuleResult ZV_Player_Pause(EngineHandle engine) { return Enter(engine, EngineState::kPaused); }
ModuleResult ZV_Player_Resume(EngineHandle engine) { return Enter(engine, EngineState::kPlaying); }
ModuleResult ZV_Player_ShowNextFrame(EngineHandle engine) { return Call(engine, &Engine::ShowNextFrame); }
ModuleResult ZV_Player_FastForward(EngineHandle engine) { return Enter(engine, EngineState::kFastForward); }

ModuleResult ZV_Player_FastScan(EngineHandle engine, int32_t direction) {
  // Only the sign counts: -5 becomes -1, while 0 and 7 both become 1.
  return Enter(engine, EngineState::kFastScan, direction < 0 ? -1 : 1);
}

ModuleResult ZV_Player_GetPosition(EngineHandle engine, uint32_t* milliseconds) {
  // `Position` gives a time and no result code, so this does not go through `Call` and checks the
  // handle itself. A position before 0 is reported as 0.
  if (engine == nullptr || milliseconds == nullptr) return ZVMP_E_INVALIDARG;
  *milliseconds = av::ToMilliseconds(static_cast<Engine*>(engine)->Position());
  return ZVMP_OK;
}

ModuleResult ZV_Player_SetPosition(EngineHandle engine, uint32_t milliseconds) {
  // The engine counts in microseconds, and the conversion is implicit: 1500 arrives as 1500000.
  return Call(engine, &Engine::Seek, Milliseconds(milliseconds));
}

ModuleResult ZV_Player_SetPositionEx(EngineHandle engine, EngineSeekRecord* record) {
  return record != nullptr ? Call(engine, &Engine::SeekStream, *record) : ZVMP_E_INVALIDARG;
}

ModuleResult ZV_Player_PushData(EngineHandle engine, const uint8_t* data, int32_t size, uint32_t* taken) {
  // `Push` sets the count only when it is given data, so an end, a flush or a failure reports 0
  // bytes taken.
  uint32_t count = 0;
  const ModuleResult result = Call(engine, &Engine::Push, data, size, count);
  if (taken != nullptr) *taken = count;
  return result;
}

// Subtitles are drawn, and this engine draws nothing.
ModuleResult ZV_Player_External_Subtitle_Open(EngineHandle engine, const char16_t* file) {
  return engine != nullptr && file != nullptr ? ZVMP_OK : ZVMP_E_INVALIDARG;
}

MetadataHandle ZV_MetaData_Create(const char16_t* file, uint32_t* status) {
  SilenceLibav();
  std::unique_ptr<av::Metadata> metadata;
  // An exception leaves `metadata` null, so the caller gets a null handle with `ZVMP_E_FAIL`, and
  // with `ZVMP_E_BAD_MEDIA` when the file could not be read as media.
  const ModuleResult result = Guarded([&] {
    metadata = av::Metadata::Read(TextOrEmpty(file));
    return metadata ? ZVMP_OK : ZVMP_E_BAD_MEDIA;
  });
  if (status != nullptr) *status = result;
  // The caller owns the object from here until it passes the handle to `ZV_MetaData_Release`.
  return metadata.release();
}

const EngineMetadataItem* ZV_MetaData_GetDataByType(MetadataHandle metadata, MetadataType type) {
  // The item belongs to the metadata object and must not be used after its release.
  return metadata != nullptr ? static_cast<av::Metadata*>(metadata)->Find(type) : nullptr;
}

ModuleResult ZV_MetaData_Release(MetadataHandle metadata) {
  // Deletes the object at the end of the scope; a null handle is accepted and does nothing.
  const std::unique_ptr<av::Metadata> released(static_cast<av::Metadata*>(metadata));
  return ZVMP_OK;
}

}  // namespace zvmp
