// Turns the requests for snapshots and thumbnails into files as frames arrive. Each request ends in one event.
#pragma once

#include "player/settings.h"

namespace zvmp {

class Snapshots final : public PlayerPart<ISnapshot> {
 public:
  Snapshots(PlayerCore& core, const Settings& settings) : PlayerPart(core), settings_(settings) {}

  HRESULT TakeSnapshot() override;

  /// Serves one request, if any waits.
  void Offer(const EngineVideoFrame& frame);
  /// Fails the requests that wait, once no more frames can come.
  void FailPending();

 private:
  /// The two events of a request.
  struct Events {
    uint32_t started;
    uint32_t finished;
  };

  std::optional<Events> TakeRequest();
  /// Empty when there can be none.
  std::u16string BuildSnapshotName() const;
  void SnapshotEventCallback(Events events, CSnapshotWriter::Code code, const char16_t* name);

  const Settings& settings_;
};

}  // namespace zvmp
