/*
 * Turns a target time into a move of the engine, the control or the source device, and reads the
 * play time back. Seeks and thumbnails pass the gate of user operations and then rely on
 * `SetEnginePosition`, which keeps the media buffer blocked while `Move` picks the way that fits
 * the source. For an HTTP stream the engine first translates the time into a byte offset, to which
 * the device is sent. A successful move leaves its target in `seek_base_` and `last_position_` for
 * `GetPosition`. `StopScope` and `MoveDevice` meet under `move_mutex_`.
 */
#include "player/position.h"

#include <bit>

#include "framework/time_span.h"

namespace zvmp {
namespace {

void ForgetEndOfStream(const OpenSource& source) {
  const uint32_t reset = 1;
  source.control->SetProperty(DTVPROP_ResetFlag, &reset, sizeof reset);
}

}  // namespace

HRESULT Position::Seek(SYSTEMTIME target) {
  return core_.UserOperation(ZVMP_UOP_SEEK, [=, this](OpenSource& source) { return SeekInTurn(source, target); });
}

HRESULT Position::SeekInTurn(const OpenSource& source, const SYSTEMTIME& target) {
  // A source without a device, or a device that does not tell its mode, counts as seekable
  // anywhere.
  const auto mode =
      PropertyOf<DeviceSeekMode>(source.Device(), DEVPROP_SeekMode).value_or(DeviceSeekMode::kAnywhere);
  if (mode != DeviceSeekMode::kAnywhere && mode != DeviceSeekMode::kWithinRange) return E_FAIL;

  const bool restarts = source.HasBroadcastControl();
  if (restarts) core_.engine.Stop();
  const HRESULT result = SetEnginePosition(target);
  // Play is started again after a failed move too; the caller still gets the result of the move.
  if (restarts) core_.engine.Play();
  // The restart above also sets a paused engine going, so the player's state has to follow it.
  if (core_.state.State() == kPlayerPaused && core_.engine.State() == EngineState::kPlaying) {
    core_.SetState(source, kPlayerPlaying);
  }
  return result;
}

HRESULT Position::GetDuration(SYSTEMTIME* duration) {
  const auto source = core_.Source();
  if (!source || !core_.engine.Exists()) return E_UNEXPECTED;
  if (duration == nullptr) return E_POINTER;
  *duration = {};

  const auto cmmb = source->control.As<ICMMBControlEx>();
  if (cmmb && Succeeded(cmmb->GetPlayDuration(duration))) return S_OK;
  if (const auto stored = PropertyOf<SYSTEMTIME>(source->Device(), DEVPROP_MediaDuration))
    return StoreOut(duration, *stored);
  // The engine is asked last, and only in the states up to playing. Past them, a duration that
  // neither control nor device can tell is a failure.
  const auto info =
      EngineOwnsPosition() ? core_.engine.Get<EngineMediaInfo>(EngineConfig::kMediaInfo) : std::nullopt;
  return info ? StoreOut(duration, MillisecondsToTime(info->duration_ms)) : E_FAIL;
}

HRESULT Position::GetPosition(SYSTEMTIME* position) {
  const auto source = core_.Source();
  if (!source || !core_.engine.Exists()) return E_UNEXPECTED;
  if (position == nullptr) return E_POINTER;
  *position = {};

  const PlayerState state = core_.state.State();
  // These comparisons rest on the order of the `PlayerState` values: up to stopped the answer is
  // 0, and from time shift on it is the last position known. S_FALSE marks both as not read from
  // the engine.
  if (state <= kPlayerStopped) return S_FALSE;
  if (state >= kPlayerTimeShift) {
    *position = last_position_.Get();
    return S_FALSE;
  }

  uint32_t played = 0;
  if (Failed(core_.engine.GetPosition(&played))) return E_FAIL;
  // After a broadcast seek to 600000 ms, an engine that has counted 5000 ms gives 605000. For
  // other sources the engine's count stands alone.
  const uint64_t milliseconds = played + (source->HasBroadcastControl() ? TimeToMilliseconds(seek_base_.Get()) : 0);
  *position = MillisecondsToTime(milliseconds);
  last_position_.Set(*position);

  SYSTEMTIME duration;
  const HRESULT result = GetDuration(&duration);
  const uint64_t end = TimeToMilliseconds(duration);
  // The engine may count past the end: 61 s played of a 60 s medium is told as 60 s, while
  // `last_position_` keeps the 61. An end of 0 means unknown and caps nothing.
  if (Succeeded(result) && end != 0 && milliseconds > end) *position = duration;
  return result;
}

HRESULT Position::GetThumbnail(SYSTEMTIME target, uint32_t snapshot) {
  return core_.UserOperation(
      ZVMP_UOP_THUMBNAIL, [=, this](OpenSource& source) { return ShowThumbnail(source, target, snapshot != 0); });
}

HRESULT Position::ShowThumbnail(const OpenSource& source, const SYSTEMTIME& target, bool snapshot) {
  if (!core_.engine.Exists()) return E_UNEXPECTED;
  if (source.HasBroadcastControl()) return E_NOTIMPL;
  if (const HRESULT opened = bridge_.OpenEngine(source); Failed(opened)) return opened;
  core_.SetState(source, kPlayerOpen);
  // For a snapshot the picture stays off the screen, until the next `Apply`.
  if (snapshot) {
    core_.outputs.Suspend(Outputs::kVideo);
  } else {
    core_.outputs.Apply();
  }
  if (const HRESULT moved = SetEnginePosition(target); Failed(moved)) return moved;

  // The request has to be in place before the frame is asked for below, or the picture could
  // arrive with nobody waiting for it.
  if (snapshot && core_.has_video) {
    core_.snapshot_requests.Add(SnapshotRequests::Kind::kThumbnail);
  } else if (snapshot) {
    core_.notifier.Post(ZVMP_EV_SNAPSHOT_NoVideo);
  }
  return core_.engine.ShowNextFrame();
}

HRESULT Position::RelativeSeek(int64_t milliseconds) {
  return core_.InTurn([=, this] {
    SYSTEMTIME position;
    GetPosition(&position);
    const int64_t target = static_cast<int64_t>(TimeToMilliseconds(position)) + milliseconds;

    SYSTEMTIME duration;
    GetDuration(&duration);
    const auto end = static_cast<int64_t>(TimeToMilliseconds(duration));
    if (target < 0) return SetEnginePosition({});
    // At 50 s of 60 s, a step of +30 s gives 80 and is cut to 60; with an unknown end of 0 it
    // stays 80. At 5 s, a step of -10 s has already gone to the start above.
    return Seek(MillisecondsToTime(static_cast<uint64_t>(end != 0 ? std::min(target, end) : target)));
  });
}

HRESULT Position::Rewind() {
  seek_base_.Set({});
  last_position_.Set({});
  return SetEnginePosition({});
}

HRESULT Position::SetEnginePosition(const SYSTEMTIME& target) {
  const auto source = core_.Source();
  if (!source || !core_.engine.Exists()) return E_UNEXPECTED;

  if (source->buffer) {
    source->buffer->Block();
    if (core_.resets_buffer) source->buffer->Reset();
  }
  // The result is kept rather than returned at once, since a failed move must also reach
  // `Unblock`.
  const HRESULT result = Move(*source, target);
  if (source->buffer) source->buffer->Unblock();

  if (Succeeded(result)) {
    // Only a move that succeeded shifts the base; otherwise a broadcast's time would be counted
    // from a place that was never reached.
    seek_base_.Set(target);
    last_position_.Set(target);
  }
  return result;
}

HRESULT Position::Move(const OpenSource& source, const SYSTEMTIME& target) {
  if (const auto cmmb = source.control.As<ICMMBControlEx>()) return cmmb->SeekPlayPosition(target);

  const uint64_t target_ms = TimeToMilliseconds(target);
  const auto device = source.Device();
  if (!device) {
    // The engine takes 32 bits, so a target beyond UINT32_MAX ms, about 49 days, is capped instead
    // of wrapping round to an early position.
    return EngineOwnsPosition()
               ? core_.engine.SetPosition(static_cast<uint32_t>(std::min<uint64_t>(target_ms, UINT32_MAX)))
               : E_POINTER;
  }
  if (source.HasBroadcastControl()) {
    const HRESULT result = device->SetValue(DEVPROP_SeekPosition, target);
    ForgetEndOfStream(source);
    return result;
  }
  if (device.As<IHTTPSourceDevice>()) return MoveHttpStream(*device, target_ms);
  return device.As<IMMSSourceDevice>() ? E_UNEXPECTED : S_OK;
}

HRESULT Position::MoveHttpStream(ISourceDevice& device, uint64_t target_ms) {
  EngineSeekRecord record = {.target_ms = target_ms, .byte_offset = -1};
  record.source_info.fill(0xFF);
  if (DeviceSeekInfo info; device.GetValue(DEVPROP_SeekInfo, &info) == S_OK) {
    record.source_info = std::bit_cast<decltype(record.source_info)>(info);
  }
  // The start can be found without the engine.
  if (Failed(core_.engine.SetPositionEx(&record)) && target_ms != 0) return E_FAIL;
  // For target 0 the engine may have failed and left the offset at -1, which becomes byte 0 here.
  return SeekSourceToOffset(static_cast<uint64_t>(std::max<int64_t>(record.byte_offset, 0)));
}

HRESULT Position::SeekSourceToOffset(uint64_t offset) {
  const auto source = core_.Source();
  const auto device = source ? source->Device() : nullptr;
  if (!device) return E_POINTER;
  // A loss of the old place no longer holds.
  core_.stream_loss = PlayerCore::StreamLoss::kNone;
  // In the other order, a block from the old place could follow the flush and be taken for the new one.
  const HRESULT result = MoveDevice(*source, *device, offset);
  uint32_t taken = 0;
  core_.engine.PushData(nullptr, kPushFlush, &taken);
  ForgetEndOfStream(*source);
  // The end that a move to the very end finds at once, or a loss that the move brought, may have reached the engine
  // before the flush, which took that end away. The engine takes a second end as the first.
  const uint64_t length = source->Path().length;
  // A length of 0 means unknown, so offset 0 of such a stream is not taken for its end.
  const bool at_end = Succeeded(result) && length != 0 && offset == length;
  if (at_end || core_.stream_loss == PlayerCore::StreamLoss::kPlayingOut) core_.EndStreamForEngine();
  return result;
}

HRESULT Position::MoveDevice(OpenSource& source, ISourceDevice& device, uint64_t offset) {
  {
    const std::lock_guard lock(move_mutex_);
    // The check and the note of the device share one lock, so that a Stop either makes this move
    // refuse or finds it in `moving_`. The lock is let go during the move itself, or the Stop
    // could not get in to cut it short.
    if (stops_waiting_ > 0) return E_FAIL;
    moving_ = &device;
  }
  const HRESULT result = source.MoveDevice(device, offset);
  const std::lock_guard lock(move_mutex_);
  moving_ = nullptr;
  return result;
}

Position::StopScope::StopScope(Position& position) : position_(position) {
  // Copied out under the lock and stopped after its release, because the move being ended needs
  // the same lock to clear `moving_`.
  ComPtr<ISourceDevice> moving;
  {
    const std::lock_guard lock(position_.move_mutex_);
    // A count and not a flag, since Stops may overlap: when the first of two ends, 1 is left and
    // moves are still refused.
    ++position_.stops_waiting_;
    moving = position_.moving_;
  }
  // A move that has returned may still be waiting for the server's answer.
  if (const auto source = moving ? nullptr : position_.core_.Source()) moving = source->TakeLastMove();
  // The network device gives up its connection under way, and its stream then waits where it was sent.
  if (const auto network = moving ? moving.As<IHTTPSourceDevice>() : nullptr) network->Stop();
}

Position::StopScope::~StopScope() {
  const std::lock_guard lock(position_.move_mutex_);
  --position_.stops_waiting_;
}

}  // namespace zvmp
