// What a player holds from Open to Close.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/sync.h"
#include "player/report_gate.h"
#include "tvcontrol/source_control.h"
#include "zvmp/guide.h"
#include "zvmp/source.h"
#include "zvmp/source_device.h"
#include "zvmp/source_type.h"

namespace zvmp {

/// The file or stream of a media source.
struct StreamPath {
  std::u16string text;
  bool is_local_file = false;
  uint64_t length = 0;  ///< Of a network stream, in bytes; 0 when unknown.
};

/// Threads share it, each for the length of one call, so that a Close cannot take it from under them.
class OpenSource {
 public:
  ComPtr<ISourceContext> context;
  uint32_t type = 0;
  ComPtr<IMediaByteBuffer> buffer;  ///< Null for the sources that the engine reads in another way.
  ComPtr<ISourceControl> control;
  /// What the writers report of this opening passes here, and nothing after its Close.
  const std::shared_ptr<ReportGate> reports = std::make_shared<ReportGate>();
  /// Set by `BeginClose`, so that a wait for the disk in the turn that the Close waits for ends.
  const std::shared_ptr<platform::Event> closing = std::make_shared<platform::Event>();

  bool IsMedia() const { return SourceKindOf(type) == SOURCE_TYPE_NETWORK; }
  bool IsLive() const { return SourceDeliveryOf(type) == SOURCE_DELIVERY_LIVE; }
  bool IsStored() const { return SourceDeliveryOf(type) == SOURCE_DELIVERY_STORED; }
  bool HasBroadcastControl() const { return !control.As<INetStreamControlEx>(); }
  uintptr_t ControlCookie() const { return ToParam(static_cast<IDigitalTVControl*>(control.Get())); }

  /// Both are null when there is none.
  ComPtr<ISourceDevice> Device() const;
  ComPtr<ITVService> CurrentService() const;
  bool HasServices() const;

  StreamPath Path() const;
  void SetPath(std::u16string text);
  void SetStreamLength(uint64_t length);
  /// What the engine is opened with.
  std::u16string EngineUrl() const;

  /// Moves the device's stream to a byte offset, unless a Close has begun: E_FAIL then. A server that has stopped
  /// answering may hold such a move for as long as the tuner's time-out, and a Close behind it, so `BeginClose`,
  /// which a Close calls before it waits for its turn, ends it by closing the device.
  HRESULT MoveDevice(ISourceDevice& device, uint64_t offset);
  /// The device of the last move that succeeded, which it forgets: its server may not have answered yet.
  ComPtr<ISourceDevice> TakeLastMove();
  void BeginClose();
  bool IsClosing() const;

 private:
  mutable std::mutex path_mutex_;
  StreamPath path_;
  mutable std::mutex move_mutex_;
  bool closing_ = false;
  ComPtr<ISourceDevice> moving_;
  ComPtr<ISourceDevice> moved_;
};

/// What the engine is opened with for a network stream: its extension, after `kEngineUrlStreamPrefix` when its
/// length is known, and never a name that the engine takes for another kind of source.
std::u16string NetworkEngineUrl(const StreamPath& path);

/// Whether the data of such a source reaches the engine through the player's buffer.
bool NeedsMediaBuffer(uint32_t source_type);

/// A property of a device or a control, which may be null.
template <typename T, typename Object>
std::optional<T> PropertyOf(const ComPtr<Object>& object, const GUID& id) {
  T value = {};
  uint32_t size = sizeof value;
  return object && Succeeded(object->GetProperty(id, &value, &size)) ? std::optional(value) : std::nullopt;
}

}  // namespace zvmp
