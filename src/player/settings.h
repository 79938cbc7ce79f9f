// The player's numbered settings.
#pragma once

#include <array>
#include <memory>

#include "framework/setting_property.h"
#include "player/player_core.h"

namespace zvmp {

/// Each setting is put into effect when it is set, and again whenever the engine is opened. Those of recordings,
/// snapshots, cover pictures and raw frames are read where they are needed.
class Settings final : public PlayerPart<IPlayerSettings> {
 public:
  explicit Settings(PlayerCore& core);

  HRESULT GetSettingIds(uint32_t* count, uint32_t* ids) override;
  HRESULT GetSettingValues(uint32_t id, uint32_t* count, uint32_t* values) override;
  HRESULT GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) override;
  HRESULT GetSettingValue(uint32_t id, int32_t* value) override;
  HRESULT SetSettingValue(uint32_t id, int32_t value) override;
  HRESULT GetSettingString(uint32_t id, uint32_t* length, char16_t* buffer) override;
  HRESULT SetSettingString(uint32_t id, const char16_t* text) override;

  /// 0 or empty unless the player has such a setting.
  int32_t Number(uint32_t id) const;
  std::u16string Text(uint32_t id) const;

  HRESULT Apply(uint32_t id) const;
  /// Looks at the folders on a thread of its own, which it waits for no longer than half of `kDiskPatience`, or of
  /// what is left of the operation's, and not past a Close.
  void ApplyAll() const;
  void AddPictureAdjustSettings(const EnginePictureAdjustReport& report);

 private:
  static constexpr uint32_t kIdLimit = 30;
  static constexpr int kShareOfFolderChecks = 2;
  using ApplyFunction = CSettingProperty::ApplyFunction;

  void CreateSettings();
  void AddRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t fallback, ApplyFunction apply);
  void AddList(uint32_t id, std::initializer_list<uint32_t> values, uint32_t current, ApplyFunction apply);
  void AddText(uint32_t id, const std::u16string& text, ApplyFunction apply);
  void Add(uint32_t id, std::unique_ptr<CSettingProperty> setting);

  /// A setting stays once it is there, but its value is guarded by `mutex_`.
  CSettingProperty* Find(uint32_t id) const;
  HRESULT Store(CSettingProperty& setting, const void* value, size_t size);
  /// Hands an id that the player does not hold to the control.
  template <typename Call>
  HRESULT AskControl(HRESULT without_control, Call call) const;

  ApplyFunction SendsToEngine(uint32_t id, EngineConfig config,
                              std::function<int32_t(int32_t)> translate = nullptr);
  /// On the disk's thread, within its patience (disk_call.h).
  bool AskIsInTheWay(uint32_t id) const;
  /// Reports a file where a folder should be.
  HRESULT CheckFolder(uint32_t id, bool is_in_the_way) const;
  HRESULT SetControlProperty(const GUID& property, const void* data, size_t size) const;
  HRESULT ApplyPictureAdjust(uint32_t id, uint32_t bit) const;
  HRESULT ApplyFontFolder() const;
  HRESULT ApplyTimeShiftFolder(bool is_in_the_way) const;
  int32_t EngineAudioMode(int32_t mode) const;

  mutable std::mutex mutex_;
  std::array<std::unique_ptr<CSettingProperty>, kIdLimit> table_;
  CriticalSection send_lock_;  // So that the engine is left with the newest value.
};

}  // namespace zvmp
