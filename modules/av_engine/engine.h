/*
 * Joins the player's calls to the thread that plays. The calls change `session_` and `stream_`,
 * which the thread reads while it runs; `Open` must come before the thread can start. `Stop` and
 * `Close` both go through `Halt`, and differ in whether the file is kept.
 */
#pragma once

#include <atomic>

#include "platform/thread.h"
#include "playback.h"
#include "stream_input.h"

namespace zvmp::av {

/// One instance of the engine: the operations of zvmp/modules/engine.h, and the thread that plays.
class Engine {
 public:
  Engine();
  // Ends the thread while the members that it uses still exist.
  ~Engine() { Close(); }

  ModuleResult SetConfig(EngineConfig id, const void* data, uint32_t size);
  ModuleResult GetConfig(EngineConfig id, void* out, uint32_t size) const;
  ModuleResult RegisterCallbacks(const EngineCallbackTable& table);

  ModuleResult Open(std::u16string_view url);
  ModuleResult Close() { return Halt(EngineState::kClosed); }
  ModuleResult Stop() { return IsOpen() ? Halt(EngineState::kStopped) : ZVMP_E_FAIL; }
  /// Any state from `kPaused` on.
  ModuleResult Enter(EngineState state, int32_t direction = 1);
  ModuleResult ShowNextFrame();

  MediaTime Position() const { return session_.transport.Position(); }
  ModuleResult Seek(MediaTime time);
  ModuleResult SeekStream(EngineSeekRecord& record);
  ModuleResult Push(const uint8_t* data, int32_t size, uint32_t& taken);

 private:
  enum class Source { kFile, kTransportStream, kStream, kSeekableStream, kRtp, kCmmb };

  bool IsOpen() const { return session_.transport.State() != EngineState::kClosed; }
  std::optional<Source> SourceOf(std::u16string_view url) const;
  ModuleResult ProbeFile();
  ModuleResult Halt(EngineState state);
  bool StartThread();
  void Play();

  Session session_;
  // Built from `session_.player`, so it must be declared after `session_`. Demuxers share its
  // ownership.
  const std::shared_ptr<StreamInput> stream_ = std::make_shared<StreamInput>(session_.player);
  std::shared_ptr<FileInput> file_;
  // Written by `Open` on the caller's thread and read on the engine's.
  std::atomic<Source> source_ = Source::kFile;
  std::unique_ptr<Playback> playback_;  // Of a file that was probed; the thread takes it.
  // Stays true even when `Play` has returned; only `Halt` clears it.
  bool thread_started_ = false;
  platform::Thread thread_;
};

}  // namespace zvmp::av
