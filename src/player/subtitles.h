// The subtitle files that the host adds.
#pragma once

#include "player/copy_enumerator.h"
#include "player/player_core.h"

namespace zvmp {

class CMediaExSubtitle final : public ComObject<IExternalSubtitle, IEventSource> {
 public:
  explicit CMediaExSubtitle(std::u16string name)
      : ComExtension(u"CMediaExSubtitle Class"), name_(std::move(name)) {}

  HRESULT GetName(char16_t* buffer, uint32_t* length) override { return StoreText(name_, buffer, length); }
  HRESULT SetAttribute(uint32_t attribute) override;
  HRESULT GetAttribute(uint32_t* attribute) override { return StoreOut(attribute, attribute_); }
  HRESULT SetEnabled(uint32_t enabled) override;
  HRESULT GetEnabled(uint32_t* enabled) override { return StoreOut(enabled, enabled_); }

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Unadvise(cookie, sink); }

 private:
  void* FindInterface(const GUID& iid) override;
  HRESULT Change(std::atomic<uint32_t>& field, uint32_t value, uint32_t event);

  CEventSinkList sinks_;
  const std::u16string name_;
  std::atomic<uint32_t> attribute_ = 0;
  std::atomic<uint32_t> enabled_ = 0;
};

class Subtitles final : public PlayerPart<IMediaComponents> {
 public:
  /// `player` answers `IEventSink`, and hears the subtitles' events for as long as it lives.
  Subtitles(PlayerCore& core, CUnknown& player);
  ~Subtitles();

  HRESULT AddExternalSubtitle(const char16_t* file, uint32_t enable, IExternalSubtitle** out) override;
  HRESULT RemoveComponent(IExternalSubtitle* component) override;
  HRESULT EnumComponents(IEnumMediaComponents** out) override;

  /// Gives the engine the enabled files, and no others.
  HRESULT OpenExternalSubtitles();
  void RemoveAll();

 private:
  class Relay;

  /// The listed subtitle of that name, and whether it had to be added.
  std::pair<ComPtr<IExternalSubtitle>, bool> FindOrAdd(std::u16string_view file);
  void Disconnect(const ComPtr<IExternalSubtitle>& subtitle);

  const ComPtr<Relay> relay_;
  CriticalSection lock_;  // Held while the list changes, and while the engine is told of it.
  const std::shared_ptr<SharedList<IExternalSubtitle>> list_ = std::make_shared<SharedList<IExternalSubtitle>>();
};

}  // namespace zvmp
