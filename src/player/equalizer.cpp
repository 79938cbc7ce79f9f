#include "player/equalizer.h"

#include "framework/accessors.h"

namespace zvmp {
namespace {

constexpr uint32_t kBands = kEngineEqualizerBands;
constexpr int32_t kGainLimit = 12;

constexpr const char16_t* kBandNames[kBands] = {u"31Hz", u"62Hz", u"125Hz", u"250Hz", u"500Hz",
                                                u"1KHz", u"2KHz", u"4KHz",  u"8KHz",  u"16KHz"};

// By number.
constexpr int8_t kPresets[][kBands] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     {3, 1, 0, -2, -4, -4, -2, 0, 1, 2}, {-1, 0, 2, 2, -1, -1, 0, 0, 4, 6},
    {-1, 0, 2, 2, -1, -1, 0, 0, 4, 6},  {-4, 0, 0, -2, 0, 0, 2, 3, 0, -3},  {0, 0, 0, 4, 4, 4, 0, 2, 3, 4},
    {-2, 0, 2, 4, -2, -2, 0, 0, 4, 4},  {-6, 0, 0, 0, 0, 0, 4, 0, 4, 0},    {-2, 3, 4, 1, -2, -2, 0, 0, 4, 4},
    {-6, 1, 4, -1, -1, -2, 0, 0, 5, 5}, {0, 8, 8, 4, 0, 0, 0, 0, 2, 2},     {-6, -1, 4, -2, -2, -4, 0, 0, 6, 6},
    {0, 3, 3, 0, 0, 0, 0, 0, 1, 1},     {-1, 0, 1, 0, 2, 0, 0, 0, 2, 0},    {-2, 0, 0, 2, 2, 0, 0, 0, 4, 4},
    {-2, 0, 2, 1, 0, 0, 0, 0, -2, -4},  {-1, 0, 2, 1, 0, 0, 0, 0, -1, -3},  {0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {-4, 0, 2, 1, 0, 0, 0, 0, -4, -6},  {-1, 0, 0, -3, 0, 3, 4, 0, 3, 4},   {0, 0, 0, 4, 5, 3, 6, 3, 0, 0},
    {-1, 0, 0, 0, 3, 3, 0, 2, 4, 4},    {-4, 0, 2, 1, 0, 0, 0, 0, -4, -6},  {0, 1, 2, 0, 0, 0, 0, 0, 2, 2},
};

}  // namespace

template <typename Change>
HRESULT Equalizer::Update(Change change) {
  std::unique_lock lock(lock_);
  change();
  if (!core_.engine.Exists()) return E_UNEXPECTED;
  const uint32_t enabled = values_.enabled;
  const uint32_t preset = preset_;
  core_.engine.Set(EngineConfig::kEqualizerEnable, enabled);
  if (enabled != 0 && Failed(core_.engine.Set(EngineConfig::kEqualizer, values_))) return E_FAIL;
  lock.unlock();
  return core_.sinks.Fire(ZVMP_EV_PLAYER_EqualizerChanged, enabled, preset);
}

HRESULT Equalizer::ReadEqualizer(uint32_t first, uint32_t count, const char16_t** names, int32_t* gains) {
  if (names == nullptr || gains == nullptr || first >= kBands || count > kBands - first) return E_INVALIDARG;
  const CAutoLock lock(lock_);
  if (values_.enabled != 0) {
    const auto engines = core_.engine.Get<EngineEqualizer>(EngineConfig::kEqualizer);
    if (engines && engines->enabled != 0) values_.gains = engines->gains;
  }
  std::copy_n(kBandNames + first, count, names);
  std::copy_n(values_.gains.begin() + first, count, gains);
  return S_OK;
}

HRESULT Equalizer::GetBandCount(uint32_t* count) { return StoreOut(count, kBands, E_INVALIDARG); }

HRESULT Equalizer::GetGainRange(int32_t* minimum, int32_t* maximum, int32_t* neutral) {
  if (minimum == nullptr || maximum == nullptr || neutral == nullptr) return E_INVALIDARG;
  *minimum = -kGainLimit;
  *maximum = kGainLimit;
  *neutral = 0;
  return S_OK;
}

HRESULT Equalizer::GetBands(uint32_t count, const char16_t** names, int32_t* gains) {
  return ReadEqualizer(0, count, names, gains);
}

HRESULT Equalizer::GetBand(uint32_t index, const char16_t** name, int32_t* gain) {
  return ReadEqualizer(index, 1, name, gain);
}

HRESULT Equalizer::SetBands(uint32_t count, const int32_t* gains) {
  if (count > kBands || gains == nullptr) return E_INVALIDARG;
  return Update([&] { std::copy_n(gains, count, values_.gains.begin()); });
}

HRESULT Equalizer::SetBand(uint32_t index, int32_t gain) {
  return index < kBands ? Update([&] { values_.gains[index] = gain; }) : E_INVALIDARG;
}

HRESULT Equalizer::EnableEqualizer(uint32_t enable) {
  return Update([&] { values_.enabled = enable; });
}

HRESULT Equalizer::GetEqualizerPreset(uint32_t* preset) {
  const CAutoLock lock(lock_);
  return StoreOut(preset, preset_, E_INVALIDARG);
}

HRESULT Equalizer::SetEqualizerPreset(uint32_t preset) {
  return Update([&] {
    preset_ = preset;
    if (preset < std::size(kPresets)) std::ranges::copy(kPresets[preset], values_.gains.begin());
  });
}

HRESULT Equalizer::ApplyEqualizer() {
  return Update([] {});
}

}  // namespace zvmp
