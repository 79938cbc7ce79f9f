/*
 * Drives the engine's sound and picture switches from the wish and the block, kept in atomics: a
 * setter stores its value, and `Apply` works the switch out afresh.
 */
#include "player/outputs.h"

namespace zvmp {
namespace {

constexpr EngineConfig kSwitches[] = {EngineConfig::kAudioOutput, EngineConfig::kVideoOutput};

}  // namespace

HRESULT Outputs::SetWanted(Kind kind, bool wanted) {
  wanted_[kind] = wanted;
  return Apply(kind);
}

HRESULT Outputs::Apply() {
  Apply(kAudio);
  // Dropping the audio result loses little, as both tell only whether an engine exists.
  return Apply(kVideo);
}

HRESULT Outputs::Apply(Kind kind) {
  const CAutoLock lock(apply_lock_);
  engine_.SetFlag(kSwitches[kind], ShouldBeOn(kind));
  return engine_.Exists() ? S_OK : E_FAIL;
}

void Outputs::Suspend(Kind kind) { engine_.SetFlag(kSwitches[kind], false); }

HRESULT Outputs::Get(Kind kind, uint32_t* on) const {
  const auto answer = engine_.Get<uint32_t>(kSwitches[kind]);
  *on = answer.value_or(ShouldBeOn(kind));
  return answer ? S_OK : S_FALSE;
}

}  // namespace zvmp
