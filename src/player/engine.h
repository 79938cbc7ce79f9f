// One instance of the audio/video engine module, behind typed calls.
#pragma once

#include <optional>
#include <string>

#include "platform/module.h"
#include "zvmp/modules/engine.h"

namespace zvmp {

/// Every call answers S_OK or E_FAIL, the latter also when the module, the instance or the entry point is missing.
class Engine {
 public:
  /// Loads the module from the module folder.
  Engine();
  Engine(const Engine&) = delete;
  ~Engine();

  bool Exists() const { return handle_ != nullptr; }

  HRESULT SetBytes(EngineConfig id, const void* data, uint32_t size) const;
  HRESULT GetBytes(EngineConfig id, void* out, uint32_t size) const;
  template <typename T>
  HRESULT Set(EngineConfig id, const T& value) const {
    return SetBytes(id, &value, sizeof value);
  }
  HRESULT SetFlag(EngineConfig id, bool on) const { return Set<uint32_t>(id, on); }
  /// `value` is what the engine finds in the buffer.
  template <typename T>
  std::optional<T> Get(EngineConfig id, T value = {}) const {
    return Succeeded(GetBytes(id, &value, sizeof value)) ? std::optional(value) : std::nullopt;
  }
  std::optional<EngineState> State() const { return Get<EngineState>(EngineConfig::kState); }
  /// Takes the form that interfaces pass.
  HRESULT SetLanguage(uint32_t packed) const;

  /// Leaves the engine closed after a failure, which may also be `ZVMP_E_MEDIA_UNSUPPORTED`.
  HRESULT Open(const EngineCallbackTable& callbacks, const std::u16string& url) const;
  HRESULT Close() const;
  HRESULT Play() const;
  HRESULT Stop() const;
  HRESULT Pause() const;
  HRESULT Resume() const;
  HRESULT ShowNextFrame() const;
  HRESULT FastForward() const;
  HRESULT FastScan(bool forward) const;

  HRESULT GetPosition(uint32_t* milliseconds) const;
  HRESULT SetPosition(uint32_t milliseconds) const;
  HRESULT SetPositionEx(EngineSeekRecord* record) const;
  HRESULT PushData(const uint8_t* data, int32_t size, uint32_t* taken) const;
  HRESULT OpenSubtitle(const std::u16string& file) const;

  /// The tags of one file.
  class Tags {
   public:
    Tags(const Engine& engine, const std::u16string& file);
    Tags(const Tags&) = delete;
    ~Tags();

    explicit operator bool() const { return handle_ != nullptr; }
    const EngineMetadataItem* Find(MetadataType type) const;

   private:
    const platform::Module& module_;
    MetadataHandle handle_ = nullptr;
  };

 private:
  template <typename Function, typename... Arguments>
  HRESULT Call(Function* entry, Arguments... arguments) const;

  const platform::Module module_;
  EngineHandle handle_ = nullptr;
};

}  // namespace zvmp
