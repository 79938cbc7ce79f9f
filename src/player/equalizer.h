// The equalizer's settings. The engine does the filtering.
#pragma once

#include "player/player_core.h"

namespace zvmp {

class Equalizer final : public PlayerPart<IEqualizer> {
 public:
  explicit Equalizer(PlayerCore& core) : PlayerPart(core) {}

  HRESULT GetBandCount(uint32_t* count) override;
  HRESULT GetGainRange(int32_t* minimum, int32_t* maximum, int32_t* neutral) override;
  HRESULT GetBands(uint32_t count, const char16_t** names, int32_t* gains) override;
  HRESULT SetBands(uint32_t count, const int32_t* gains) override;
  HRESULT GetBand(uint32_t index, const char16_t** name, int32_t* gain) override;
  HRESULT SetBand(uint32_t index, int32_t gain) override;
  HRESULT EnableEqualizer(uint32_t enable) override;
  HRESULT GetEqualizerPreset(uint32_t* preset) override;
  HRESULT SetEqualizerPreset(uint32_t preset) override;

  HRESULT ApplyEqualizer();

 private:
  /// Makes the change, tells the engine and then the sinks.
  template <typename Change>
  HRESULT Update(Change change);
  HRESULT ReadEqualizer(uint32_t first, uint32_t count, const char16_t** names, int32_t* gains);

  CriticalSection lock_;
  EngineEqualizer values_;
  uint32_t preset_ = 0;
};

}  // namespace zvmp
