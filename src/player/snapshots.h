// Turns the requests for snapshots and thumbnails into files as frames arrive. Each request ends in one event.
#pragma once

#include "player/settings.h"

namespace zvmp {

class Snapshots final : public PlayerPart<ISnapshot> {
 public:
  Snapshots(PlayerCore& core, const Settings& settings) : PlayerPart(core), settings_(settings) {}

  HRESULT TakeSnapshot() override;

  /// Serves one request, if any waits, and keeps the picture of a medium that ends.
  void Offer(const EngineVideoFrame& frame);
  /// Once no more pictures can come: serves one request with the last picture, if one was kept.
  void ServeKeptPicture();
  /// Fails the requests that wait, once no more frames can come.
  void FailPending();

 private:
  /// The two events of a request.
  struct Events {
    uint32_t started;
    uint32_t finished;
  };

  std::optional<Events> TakeRequest();
  /// With the plug-in's frame handler, if it has one, to supply the pixels.
  void Serve(const EngineVideoFrame& frame, bool with_handler);
  /// Empty when there can be none.
  std::u16string BuildSnapshotName() const;
  void SnapshotEventCallback(Events events, CSnapshotWriter::Code code, const char16_t* name, uint32_t failure);

  const Settings& settings_;
};

}  // namespace zvmp
