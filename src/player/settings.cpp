/*
 * Keeps the player's own settings in a table by id, each with a function that puts its value to
 * use. A setter stores the new value first, because the apply function reads it back from the
 * table, and restores the old one if applying fails. Ids that the table lacks go to the control of
 * the open source. `mutex_` guards the table and its values, and is free while apply functions
 * run; `send_lock_` keeps reads and sends to the engine in order.
 */
#include "player/settings.h"

#include "framework/disk_call.h"
#include "framework/module_folder.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/thread.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

// 4194303 megabytes fit a setting's `int32_t`, but not once they are counted in bytes; whoever
// multiplies must widen first.
constexpr int32_t kMostMegabytes = 0x3FFFFF;
constexpr uint32_t kNotAFolder = 2;
// In the program's folder, unless the host names another.
constexpr std::u16string_view kFontFolderName = u"fonts";
// Those that name a folder, which is checked on the disk.
constexpr uint32_t kFolderSettings[] = {ZVMP_PROP_RECORD_FOLDER, ZVMP_PROP_SNAPSHOT_FOLDER,
                                        ZVMP_PROP_METADATA_PICTURE_FOLDER, ZVMP_PROP_TIMESHIFT_FOLDER};
// Of the settings from ZVMP_PROP_PICTURE_ADJUST on.
constexpr uint32_t kPictureAdjustBits[kPictureAdjustSettings] = {2, 1, 4, 8, 32};

// What the engine is given for each value of a setting.
constexpr int32_t kEngineDisplayModes[] = {1, 0, 2};
// Both audio tables are indexed by the setting's value, so they need an entry for each value in
// its list, 0 to 2.
constexpr int32_t kEngineAudioModes[] = {0, 3, 4};
constexpr int32_t kEngineIsdbtAudioModes[] = {0, 6, 7};

// For settings that are read at the time of use. Success lets the setter keep the new value.
HRESULT ReadWhenNeeded() { return S_OK; }

// A folder that is not there yet is made by whoever needs it. One call, since on a share that answers slowly each
// takes that long.
bool IsInTheWay(const std::u16string& folder) { return platform::IsOtherThanFolder(folder); }
// The looks at the folders that come together, which only inform, share their answers.
constexpr DiskQuestion<bool> kIsInTheWay{"whether something that is no folder is in the way"};

}  // namespace

Settings::Settings(PlayerCore& core) : PlayerPart(core) {
  // The settings must exist before they are applied; an id without one is passed over.
  CreateSettings();
  ApplyAll();
}

void Settings::CreateSettings() {
  using enum EngineConfig;
  const auto add_option = [this](uint32_t id, std::initializer_list<uint32_t> values, uint32_t current,
                                 EngineConfig config, std::function<int32_t(int32_t)> translate = nullptr) {
    AddList(id, values, current, SendsToEngine(id, config, std::move(translate)));
  };
  add_option(ZVMP_PROP_DISPLAY_MODE, {0, 1, 2}, 1, kDisplayMode,
             [](int32_t mode) { return kEngineDisplayModes[mode]; });
  add_option(ZVMP_PROP_DISPLAY_OPTION, {0, 1, 2, 3}, 0, kDisplayOption);
  add_option(ZVMP_PROP_DISPLAY_OPTION_2, {0, 1, 2}, 0, kDisplayOption2);
  // Translated at each send, not once, since the engine's number depends on the type of the source
  // open at that time.
  add_option(ZVMP_PROP_AUDIO_OUTPUT_MODE, {0, 1, 2}, 0, kAudioOutputMode,
             [this](int32_t mode) { return EngineAudioMode(mode); });
  add_option(ZVMP_PROP_MUTE, {1, 0}, 0, kMute);
  // While the outputs are blocked the engine is given 0, though the setting keeps the host's
  // value; it has to be applied again once they are free.
  add_option(ZVMP_PROP_SUBTITLE_ENABLE, {1, 0}, 1, kSubtitleOutput,
             [this](int32_t enabled) { return enabled && !core_.outputs.IsBlocked(); });
  // The event goes out only after the engine has taken the volume. What `Fire` returns becomes the
  // result of applying, so a failure there also makes the setter restore the old volume.
  AddRange(ZVMP_PROP_VOLUME, 0, 100, 50, [this, send = SendsToEngine(ZVMP_PROP_VOLUME, kVolume)] {
    if (Failed(send())) return E_FAIL;
    return core_.sinks.Fire(ZVMP_EV_PLAYER_VolumeChanged, static_cast<uintptr_t>(Number(ZVMP_PROP_VOLUME)));
  });
  AddText(ZVMP_PROP_SUBTITLE_FONT_FOLDER, SubFolder(platform::ExecutableFolder(), kFontFolderName),
          [this] { return ApplyFontFolder(); });
  AddList(ZVMP_PROP_RAW_FRAME_MODE, {kRawFramesOff, kRawFramesPlanar, kRawFramesBgra}, kRawFramesOff,
          ReadWhenNeeded);

  const auto add_folder = [this](uint32_t id, const std::u16string& folder) {
    AddText(id, folder, [this, id] { return CheckFolder(id, AskIsInTheWay(id)); });
  };
  add_folder(ZVMP_PROP_RECORD_FOLDER, ModuleFolder());
  add_folder(ZVMP_PROP_SNAPSHOT_FOLDER, ModuleFolder());
  add_folder(ZVMP_PROP_METADATA_PICTURE_FOLDER, u"");

  // Empty means that no name is set. Any other name needs a dot, because the recording takes its
  // extension from what follows the last one.
  AddText(ZVMP_PROP_RECORD_FILE_NAME, u"", [this] {
    const std::u16string name = Text(ZVMP_PROP_RECORD_FILE_NAME);
    return name.empty() || name.find(u'.') != name.npos ? S_OK : E_FAIL;
  });
  AddRange(ZVMP_PROP_RECORD_FILE_SIZE, 1, 4096, 700, ReadWhenNeeded);
  AddRange(ZVMP_PROP_RECORD_TOTAL_SIZE, 1, kMostMegabytes, kMostMegabytes, ReadWhenNeeded);
  AddRange(ZVMP_PROP_RECORD_MIN_FREE_SPACE, 0, kMostMegabytes, 0, ReadWhenNeeded);
  AddList(ZVMP_PROP_RECORD_ENCRYPT, {1, 0}, 0, ReadWhenNeeded);

  AddText(ZVMP_PROP_TIMESHIFT_FOLDER, ModuleFolder(),
          [this] { return ApplyTimeShiftFolder(AskIsInTheWay(ZVMP_PROP_TIMESHIFT_FOLDER)); });
  AddRange(ZVMP_PROP_TIMESHIFT_LENGTH, 0, 3600, 1200, [this] {
    const int32_t seconds = Number(ZVMP_PROP_TIMESHIFT_LENGTH);
    return SetControlProperty(DTVPROP_TimeShiftLength, &seconds, sizeof seconds);
  });
}

void Settings::AddPictureAdjustSettings(const EnginePictureAdjustReport& report) {
  uint32_t next_id = ZVMP_PROP_PICTURE_ADJUST;
  for (const uint32_t bit : kPictureAdjustBits) {
    // The id advances for a skipped bit too, so that each bit keeps its id: bit 4 is third in the
    // table and gets the first id plus 2, even when the report lacks bit 2. A setting that is
    // there already is left alone, so this can be called again.
    const uint32_t id = next_id++;
    if (!(report.mask & bit) || Find(id) != nullptr) continue;
    // The engine's present value becomes the default, so adding a setting does not change the
    // picture. Without an answer the setting is not added, and a later call may still add it.
    if (const auto present = core_.engine.Get(EngineConfig::kPictureAdjust, EnginePictureAdjust{bit})) {
      AddRange(id, report.minimum, report.maximum, present->value,
               [this, id, bit] { return ApplyPictureAdjust(id, bit); });
    }
  }
}

void Settings::AddRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t fallback, ApplyFunction apply) {
  auto setting = std::make_unique<CIntRangeProperty>(std::move(apply));
  // A range that the property refuses leaves the id without a setting.
  if (Succeeded(setting->SetRange(minimum, maximum, fallback))) Add(id, std::move(setting));
}

void Settings::AddList(uint32_t id, std::initializer_list<uint32_t> values, uint32_t current, ApplyFunction apply) {
  auto setting = std::make_unique<CValueListProperty>(std::move(apply));
  setting->SetValues(values, current);
  Add(id, std::move(setting));
}

void Settings::AddText(uint32_t id, const std::u16string& text, ApplyFunction apply) {
  auto setting = std::make_unique<CStringProperty>(std::move(apply));
  // The limit is set before the text is stored, so that the default has to keep to it as well. The
  // size passed counts the terminator.
  setting->SetMaxLength(kMaxPath);
  Store(*setting, text.c_str(), text.size() + 1);
  Add(id, std::move(setting));
}

// `id` must be below `kIdLimit`. The first setting for an id stays: nothing here replaces or
// removes one, which is what lets `Find` hand out bare pointers.
void Settings::Add(uint32_t id, std::unique_ptr<CSettingProperty> setting) {
  const std::lock_guard lock(mutex_);
  if (!table_[id]) table_[id] = std::move(setting);
}

CSettingProperty* Settings::Find(uint32_t id) const {
  // Held for the lookup only. Whoever reads or writes the value through the pointer takes the
  // mutex again.
  const std::lock_guard lock(mutex_);
  return id < kIdLimit ? table_[id].get() : nullptr;
}

HRESULT Settings::Store(CSettingProperty& setting, const void* value, size_t size) {
  const std::lock_guard lock(mutex_);
  return setting.SetValue(value, static_cast<uint32_t>(size));
}

int32_t Settings::Number(uint32_t id) const {
  int32_t value = 0;
  // Looked up before the lock is taken, as `Find` takes the same mutex. An unknown id and a text
  // setting both read as 0.
  const CSettingProperty* setting = Find(id);
  const std::lock_guard lock(mutex_);
  if (setting != nullptr && setting->GetKind() != CSettingProperty::Kind::kString)
    setting->GetValue(&value, sizeof value);
  return value;
}

// Returns a copy, which stays valid when another thread stores a new text. Empty for an unknown id
// or a setting that is no text.
std::u16string Settings::Text(uint32_t id) const {
  const CSettingProperty* setting = Find(id);
  if (setting == nullptr || setting->GetKind() != CSettingProperty::Kind::kString) return {};
  const std::lock_guard lock(mutex_);
  return static_cast<const CStringProperty*>(setting)->Text();
}

HRESULT Settings::Apply(uint32_t id) const {
  const CSettingProperty* setting = Find(id);
  // Called without `mutex_`, because the apply functions read their values through `Number` and
  // `Text`, which take it.
  return setting != nullptr ? Guarded([setting] { return setting->Apply(); }) : E_FAIL;
}

// The operations that apply all the settings hold the player's turn, which a Close waits for; so the folders are
// looked at on another thread, and not waited for past a Close nor past the operation's patience for the disk.
void Settings::ApplyAll() const {
  // What the folders tell only informs, so that it takes no more than a part of the operation's time, and leaves
  // the rest to what the operation is for: a recording's own folder, say, when another does not answer.
  const platform::CallDeadline deadline(platform::CallDeadline::Within(kDiskPatience) / kShareOfFolderChecks);
  // Copied once, so that all the looks and comparisons below work on the same texts even if a
  // setter runs meanwhile.
  std::array<std::u16string, std::size(kFolderSettings)> folders;
  std::ranges::transform(kFolderSettings, folders.begin(), [this](uint32_t id) { return Text(id); });
  const auto source = core_.Source();
  // One by one, so that a folder that does not answer holds up the calls about no other. One that an earlier call
  // gave up on is left unknown at once, so that it holds up neither this operation's own work on the disk, a
  // recording's folder, nor each operation after it. A folder that several settings name is asked once: on a share
  // that answers slowly, asking it again would spend the look's time on what is known.
  std::array<bool, std::size(kFolderSettings)> in_the_way = {};
  for (size_t n = 0; n < folders.size(); ++n) {
    // Searches only the folders before this one, with a separator at the end of both sides, so
    // that two spellings that differ just in that count as one. If the first and third settings
    // name the same folder, the third takes `in_the_way[0]`. For the first folder the range is
    // empty, and it is asked.
    const auto asked = std::ranges::find(folders.begin(), folders.begin() + n, WithSeparator(folders[n]),
                                         [](const std::u16string& folder) { return WithSeparator(folder); });
    if (asked != folders.begin() + n) {
      in_the_way[n] = in_the_way[asked - folders.begin()];
      continue;
    }
    // Holds its own copy of the path, since the call may still be running on its thread when this
    // method has given up and returned.
    const auto ask = [folder = folders[n]] { return IsInTheWay(folder); };
    in_the_way[n] = AskDisk<bool>(source ? source->closing.get() : nullptr, {folders[n]}, ask, nullptr,
                                  EarlierCall::kGiveUp, &kIsInTheWay)
                        .value_or(false);
  }
  for (uint32_t id = 0; id < kIdLimit; ++id) {
    const auto folder = std::ranges::find(kFolderSettings, id);
    // Results are dropped here: one setting that cannot be applied does not keep the rest from
    // their turn.
    if (folder == std::end(kFolderSettings)) {
      Apply(id);
      continue;
    }
    // A folder that did not answer is not reported: nothing is known of it.
    const bool is_in_the_way = in_the_way[folder - std::begin(kFolderSettings)];
    // Folders do not go through `Apply`, whose functions would ask the disk again, outside the
    // answers gathered above.
    Guarded([&] {
      return id == ZVMP_PROP_TIMESHIFT_FOLDER ? ApplyTimeShiftFolder(is_in_the_way)
                                              : CheckFolder(id, is_in_the_way);
    });
  }
}

// The local `source` keeps the opening alive during the call. `without_control` is the caller's
// answer for when nothing is open.
template <typename Call>
HRESULT Settings::AskControl(HRESULT without_control, Call call) const {
  const auto source = core_.Source();
  return source ? call(source->control->Settings()) : without_control;
}

HRESULT Settings::GetSettingIds(uint32_t* count, uint32_t* ids) {
  if (count == nullptr || ids == nullptr) return E_POINTER;
  // Room for a full table of own ids followed by as many from the control.
  std::array<uint32_t, 2 * kIdLimit> all;
  uint32_t own = 0;
  for (uint32_t id = 0; id < kIdLimit; ++id) {
    if (Find(id) != nullptr) all[own++] = id;
  }
  uint32_t controls = kIdLimit;
  const auto list = [&](IControlSettings& control) { return control.GetSettingIds(&controls, &all[own]); };
  // The control's count is capped at the room it was given, so that a larger one cannot carry the
  // copy past the array.
  const uint32_t total = own + (Succeeded(AskControl(E_FAIL, list)) ? std::min(controls, kIdLimit) : 0);
  *count = std::min(*count, total);
  std::copy_n(all.begin(), *count, ids);
  // S_FALSE tells that the list was cut. With 20 own ids, 5 from the control and room for 10, the
  // host gets the first 10 own ids; with room for 30 it gets all 25 and S_OK.
  return *count < total ? S_FALSE : S_OK;
}

HRESULT Settings::GetSettingValues(uint32_t id, uint32_t* count, uint32_t* values) {
  if (count == nullptr || values == nullptr) return E_POINTER;
  // A copy, so that `*count` still holds the caller's room if the control is asked instead. That
  // happens for an unknown id and also when the own setting has no list to give.
  auto room = static_cast<int32_t>(*count);
  const CSettingProperty* setting = Find(id);
  const HRESULT result = setting != nullptr ? setting->GetValueList(room, values, &room) : E_FAIL;
  if (Failed(result)) {
    return AskControl(E_NOINTERFACE, [&](auto& control) { return control.GetSettingValueList(id, count, values); });
  }
  *count = static_cast<uint32_t>(room);
  return result;
}

HRESULT Settings::GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) {
  if (minimum == nullptr || maximum == nullptr || fallback == nullptr) return E_POINTER;
  *minimum = *maximum = *fallback = 0;
  if (const CSettingProperty* setting = Find(id)) return setting->GetRange(minimum, maximum, fallback);
  return AskControl(E_NOINTERFACE,
                    [&](auto& control) { return control.GetSettingRange(id, minimum, maximum, fallback); });
}

HRESULT Settings::GetSettingValue(uint32_t id, int32_t* value) {
  if (value == nullptr) return E_POINTER;
  const CSettingProperty* setting = Find(id);
  if (setting == nullptr)
    return AskControl(E_NOTIMPL, [&](auto& control) { return control.GetSettingValue(id, value); });
  if (setting->GetKind() == CSettingProperty::Kind::kString) return E_NOINTERFACE;
  *value = Number(id);
  return S_OK;
}

// A refused value leaves nothing to undo. One that is stored but cannot be applied is taken back:
// if the volume goes from 50 to 70 and the engine fails, the setting reads 50 again.
HRESULT Settings::SetSettingValue(uint32_t id, int32_t value) {
  CSettingProperty* setting = Find(id);
  if (setting == nullptr)
    return AskControl(E_NOTIMPL, [&](auto& control) { return control.SetSettingValue(id, value); });
  if (setting->GetKind() == CSettingProperty::Kind::kString) return E_NOINTERFACE;
  const int32_t before = Number(id);
  if (const HRESULT stored = Store(*setting, &value, sizeof value); Failed(stored)) return stored;
  const HRESULT applied = Apply(id);
  if (Failed(applied)) Store(*setting, &before, sizeof before);
  return applied;
}

HRESULT Settings::GetSettingString(uint32_t id, uint32_t* length, char16_t* buffer) {
  if (length == nullptr) return E_POINTER;
  const CSettingProperty* setting = Find(id);
  if (setting == nullptr) {
    return AskControl(E_NOTIMPL, [&](auto& control) { return control.GetSettingString(id, length, buffer); });
  }
  // Held over the kind, the copy and the length, so that a setter cannot change the text halfway.
  // `*length` goes in as the room and comes out as the characters without the terminator, or 0 on
  // failure.
  const std::lock_guard lock(mutex_);
  const bool is_text = setting->GetKind() == CSettingProperty::Kind::kString;
  const HRESULT result = is_text ? setting->GetValue(buffer, *length) : E_NOINTERFACE;
  *length = Succeeded(result) ? static_cast<uint32_t>(TextOrEmpty(buffer).size()) : 0;
  return result;
}

HRESULT Settings::SetSettingString(uint32_t id, const char16_t* text) {
  CSettingProperty* setting = Find(id);
  if (setting == nullptr)
    return AskControl(E_NOTIMPL, [&](auto& control) { return control.SetSettingString(id, text); });
  if (setting->GetKind() != CSettingProperty::Kind::kString) return E_NOINTERFACE;
  return Guarded([&] {
    // A copy of its own, because `Store` overwrites the text that may have to be restored.
    const std::u16string before = Text(id);
    if (const HRESULT stored = Store(*setting, text, TextOrEmpty(text).size() + 1); Failed(stored)) return stored;
    const HRESULT applied = Apply(id);
    if (Failed(applied)) Store(*setting, before.c_str(), before.size() + 1);
    return applied;
  });
}

Settings::ApplyFunction Settings::SendsToEngine(uint32_t id, EngineConfig config,
                                                std::function<int32_t(int32_t)> translate) {
  return [this, id, config, translate = std::move(translate)] {
    // Covers the read as well as the send. Otherwise one thread could read 10, another store and
    // send 20, and the first then send its 10, leaving the engine with a value that the setting no
    // longer has.
    const CAutoLock lock(send_lock_);
    return core_.engine.Set(config, translate ? translate(Number(id)) : Number(id));
  };
}

// `mode` is an index from the setting's list: 1 becomes 6 for an ISDB-T source and 3 for others.
int32_t Settings::EngineAudioMode(int32_t mode) const {
  const bool is_isdbt = SourceFamilyOf(core_.SourceType()) == SourceFamilyOf(SOURCE_TYPE_ISDBT);
  return is_isdbt ? kEngineIsdbtAudioModes[mode] : kEngineAudioModes[mode];
}

// A folder that does not answer is not reported: nothing is known of it.
bool Settings::AskIsInTheWay(uint32_t id) const {
  const auto source = core_.Source();
  // The lambda takes a copy of this, as the question may outlast the wait for its answer.
  const std::u16string folder = Text(id);
  return AskDisk<bool>(source ? source->closing.get() : nullptr, {folder}, [folder] { return IsInTheWay(folder); })
      .value_or(false);
}

// The failure makes a setter put the former folder back. When all settings are applied it is
// ignored, and only the event tells the host.
HRESULT Settings::CheckFolder(uint32_t id, bool is_in_the_way) const {
  if (!is_in_the_way) return S_OK;
  core_.sinks.Fire(ZVMP_EV_DTV_FolderSettingInvalid, id, kNotAFolder);
  return E_FAIL;
}

// Fails when nothing is open, so a setter for the time shift then restores the value it had.
HRESULT Settings::SetControlProperty(const GUID& property, const void* data, size_t size) const {
  const auto source = core_.Source();
  return source ? source->control->SetProperty(property, data, static_cast<uint32_t>(size)) : E_FAIL;
}

HRESULT Settings::ApplyPictureAdjust(uint32_t id, uint32_t bit) const {
  const EnginePictureAdjust wanted = {bit, Number(id)};
  // Asked first, so that the engine is not set to a value it already has; no answer counts as a
  // failure.
  const auto present = core_.engine.Get(EngineConfig::kPictureAdjust, EnginePictureAdjust{bit});
  if (!present) return E_FAIL;
  return present->value == wanted.value ? S_OK : core_.engine.Set(EngineConfig::kPictureAdjust, wanted);
}

HRESULT Settings::ApplyFontFolder() const {
  // The engine is passed the whole array of `kMaxPath` characters, zeroed so that nothing
  // undefined follows the text.
  char16_t folder[kMaxPath] = {};
  CopyText(Text(ZVMP_PROP_SUBTITLE_FONT_FOLDER), folder);
  return core_.engine.Set(EngineConfig::kFontFolder, folder);
}

HRESULT Settings::ApplyTimeShiftFolder(bool is_in_the_way) const {
  // A folder that is in the way has been reported by `CheckFolder` and is not passed on to the
  // control.
  if (Failed(CheckFolder(ZVMP_PROP_TIMESHIFT_FOLDER, is_in_the_way))) return E_FAIL;
  const std::u16string folder = Text(ZVMP_PROP_TIMESHIFT_FOLDER);
  return SetControlProperty(DTVPROP_TimeShiftFolder, folder.c_str(), folder.size() + 1);
}

}  // namespace zvmp
