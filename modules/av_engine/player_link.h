#pragma once

#include <optional>

#include "platform/bytes.h"
#include "zvmp/modules/engine.h"

struct AVFrame;

namespace zvmp::av {

/// The player's callbacks, with types, and with a missing one doing nothing. No lock is held across these calls.
class PlayerLink {
 public:
  PlayerLink() = default;
  explicit PlayerLink(const EngineCallbackTable& table) : table_(table) {}

  /// Empty when there is no data yet; nothing at the end. The block is valid until the next read, and has been
  /// handed to the recorder.
  using Block = std::optional<ByteSpan>;
  Block ReadStream(uintptr_t channel = 0) const;
  Block ReadCmmbSample() const;

  /// Nothing when there is none, or it has neither audio nor video.
  std::optional<EngineServiceRecord> CurrentService() const;

  /// The frame is planar 4:2:0.
  void ShowPicture(const AVFrame& frame) const;
  void PlaySound(const AVFrame& frame, uint32_t bit_rate) const;
  void Record(EngineStreamKind kind, ByteSpan sample, uint32_t time_ms) const;

  void Raise(EngineEvent code, const void* data = nullptr, uint32_t size = 0) const;
  template <typename T>
  void Raise(EngineEvent code, const T& data) const {
    Raise(code, &data, sizeof data);
  }

 private:
  Block Accept(int32_t count, const uint8_t* data) const;

  EngineCallbackTable table_;
};

}  // namespace zvmp::av
