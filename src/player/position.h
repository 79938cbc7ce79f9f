// Where in the media play is, and moving there.
#pragma once

#include "player/engine_bridge.h"

namespace zvmp {

class Position final : public PlayerPart<IPlaybackPosition> {
 public:
  /// Held by a Stop from before it waits for its turn until it has had it. A server that has stopped answering, or
  /// that trickles, would hold a move of the source for as long as the tuner waits, and the Stop behind it: so the
  /// move under way is cut short, as a Close does, and those that would begin meanwhile are refused. So is the
  /// connection of the last move, which the tuner may still be making after the move has returned.
  class StopScope {
   public:
    explicit StopScope(Position& position);
    StopScope(const StopScope&) = delete;
    ~StopScope();

   private:
    Position& position_;
  };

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
  HRESULT MoveDevice(OpenSource& source, ISourceDevice& device, uint64_t offset);
  /// Whether the engine itself can tell the duration and be moved.
  bool EngineOwnsPosition() const { return core_.state.State() <= kPlayerPlaying; }

  EngineBridge& bridge_;
  /// The engine counts a broadcast's time from the last seek.
  Shared<SYSTEMTIME> seek_base_;
  Shared<SYSTEMTIME> last_position_;
  std::mutex move_mutex_;
  ComPtr<ISourceDevice> moving_;
  uint32_t stops_waiting_ = 0;
};

}  // namespace zvmp
