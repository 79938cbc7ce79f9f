/*
 * Keeps the list of external subtitle files and gives the engine the enabled ones. Adding a file
 * lists it once and connects it to the player through a relay; removing it disconnects it and
 * opens the remaining files again. The list is changed under the lock by copying, editing and
 * replacing it.
 */
#include "player/subtitles.h"

namespace zvmp {
namespace {

std::u16string NameOf(IExternalSubtitle& subtitle) {
  return TextOf(subtitle, &IExternalSubtitle::GetName).value_or(u"");
}

}  // namespace

HRESULT CMediaExSubtitle::SetAttribute(uint32_t attribute) {
  return Change(attribute_, attribute, ZVMP_EV_CMD_SubtitleAttributeChanged);
}

HRESULT CMediaExSubtitle::SetEnabled(uint32_t enabled) {
  return Change(enabled_, enabled, enabled != 0 ? ZVMP_EV_CMD_SubtitleEnabled : ZVMP_EV_CMD_SubtitleDisabled);
}

HRESULT CMediaExSubtitle::Change(std::atomic<uint32_t>& field, uint32_t value, uint32_t event) {
  // Setting the value that is already there succeeds without an event. As the exchange is atomic,
  // only one of two threads that set the same new value fires.
  return field.exchange(value) == value ? S_OK : sinks_.Fire(event, ToParam(static_cast<IExternalSubtitle*>(this)));
}

void* CMediaExSubtitle::FindInterface(const GUID& iid) {
  return iid == IID_ISubtitleEventSource ? static_cast<IEventSource*>(this) : ComExtension::FindInterface(iid);
}

/// Stands between the subtitles and the player without a reference to it: a player that was never opened is never
/// closed either, and would be kept alive by its own list.
class Subtitles::Relay final : public ComObject<IEventSink> {
 public:
  Relay(CUnknown& count, IUnknown& player) : count_(&count), player_(player) {}

  HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) override {
    std::unique_lock lock(mutex_);
    // The lock keeps Cut from returning between the null test and the taking of the reference.
    // Without a reference the event is dropped and reported as handled.
    if (count_ == nullptr || !count_->TryAddRef()) return S_OK;
    lock.unlock();
    // The adopted reference keeps the player alive during the call, and is released at the end of
    // the statement. The mutex is free by then, so the handler may cause further events.
    return ComPtr<IUnknown>::Adopt(&player_).As<IEventSink>()->OnEvent(cookie, code, p1, p2);
  }

  void Cut() {
    const std::lock_guard lock(mutex_);
    count_ = nullptr;
  }

 private:
  std::mutex mutex_;
  CUnknown* count_;
  IUnknown& player_;
};

Subtitles::Subtitles(PlayerCore& core, CUnknown& player)
    : PlayerPart(core), relay_(MakeObject<Relay>(player, core.player)) {}

// The host may still hold a subtitle that fires after the player is gone, so the relay must forget
// the player first.
Subtitles::~Subtitles() { relay_->Cut(); }

HRESULT Subtitles::AddExternalSubtitle(const char16_t* file, uint32_t enable, IExternalSubtitle** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (file == nullptr) return E_FAIL;
  return Guarded([&] {
    auto [subtitle, is_new] = FindOrAdd(file);
    // Also applies to a file that was listed already: adding it again with 0 disables it. Done
    // outside the list's lock, because the change calls the player.
    subtitle->SetEnabled(enable);
    *out = subtitle.Detach();
    return is_new ? S_OK : S_FALSE;
  });
}

std::pair<ComPtr<IExternalSubtitle>, bool> Subtitles::FindOrAdd(std::u16string_view file) {
  const CAutoLock lock(lock_);
  auto subtitles = list_->Get();
  for (const auto& listed : subtitles) {
    // A file that differs only in case is the same one: after "A.srt", "a.SRT" returns the first
    // subtitle.
    if (EqualsNoCase(NameOf(*listed), file)) return {listed, false};
  }
  const auto subtitle = MakeObject<CMediaExSubtitle>(std::u16string(file));
  {
    const OwnSinkAdvice own;
    // Disconnect must pass the same cookie and sink.
    subtitle->Advise(ToParam(&core_.player), relay_.Get());
  }
  subtitles.push_back(subtitle);
  list_->Set(std::move(subtitles));
  return {subtitle, true};
}

HRESULT Subtitles::RemoveComponent(IExternalSubtitle* component) {
  return Guarded([&] {
    // Keeps the subtitle alive once the list has let go of it.
    const ComPtr<IExternalSubtitle> removed = component;
    {
      const CAutoLock lock(lock_);
      auto subtitles = list_->Get();
      if (std::erase(subtitles, removed) == 0) return E_FAIL;
      list_->Set(std::move(subtitles));
    }
    // Disconnected before it is disabled, so the player does not hear that event; the engine is
    // brought up to date once, below.
    Disconnect(removed);
    removed->SetEnabled(0);
    return OpenExternalSubtitles();
  });
}

HRESULT Subtitles::EnumComponents(IEnumMediaComponents** out) {
  return StoreNew<CEnumMediaComponents>(out, u"CEnumComponents class", list_);
}

HRESULT Subtitles::OpenExternalSubtitles() {
  {
    const CAutoLock lock(lock_);
    core_.engine.OpenSubtitle(u"");
    for (const auto& subtitle : list_->Get()) {
      if (ValueOf(*subtitle, &IExternalSubtitle::GetEnabled) != 0) core_.engine.OpenSubtitle(NameOf(*subtitle));
    }
  }
  return core_.sinks.Fire(ZVMP_EV_DTV_SubtitleListChanged);
}

void Subtitles::RemoveAll() {
  const CAutoLock lock(lock_);
  for (const auto& subtitle : list_->Exchange({})) Disconnect(subtitle);
}

void Subtitles::Disconnect(const ComPtr<IExternalSubtitle>& subtitle) {
  // The cast holds because FindOrAdd alone adds to the list, and it makes only this type.
  static_cast<CMediaExSubtitle&>(*subtitle).Unadvise(ToParam(&core_.player), relay_.Get());
}

}  // namespace zvmp
