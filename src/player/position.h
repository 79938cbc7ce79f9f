// Where in the media play is, and moving there.
#pragma once

#include "player/engine_bridge.h"

namespace zvmp {

class Position final : public PlayerPart<IPlaybackPosition> {
 public:
  Position(PlayerCore& core, EngineBridge& bridge) : PlayerPart(core), bridge_(bridge) {}

  HRESULT Seek(SYSTEMTIME target) override;
  HRESULT GetDuration(SYSTEMTIME* duration) override;
  HRESULT GetPosition(SYSTEMTIME* position) override;
  HRESULT GetThumbnail(SYSTEMTIME target, uint32_t snapshot) override;

  HRESULT RelativeSeek(int64_t milliseconds);
  /// Goes to the start. Positions count from 0 again even when the source cannot be moved.
  HRESULT Rewind();

  /// These two need no turn, since the control asks for them on its own threads.
  HRESULT SetEnginePosition(const SYSTEMTIME& target);
  HRESULT SeekSourceToOffset(uint64_t offset);

 private:
  HRESULT SeekInTurn(const OpenSource& source, const SYSTEMTIME& target);
  HRESULT ShowThumbnail(const OpenSource& source, const SYSTEMTIME& target, bool snapshot);
  HRESULT Move(const OpenSource& source, const SYSTEMTIME& target);
  HRESULT MoveHttpStream(ISourceDevice& device, uint64_t target_ms);
  /// Whether the engine itself can tell the duration and be moved.
  bool EngineOwnsPosition() const { return core_.state.State() <= kPlayerPlaying; }

  EngineBridge& bridge_;
  /// The engine counts a broadcast's time from the last seek.
  Shared<SYSTEMTIME> seek_base_;
  Shared<SYSTEMTIME> last_position_;
};

}  // namespace zvmp
