// An engine that decodes nothing. It keeps the contract's states and configuration, pulls a stream and keeps its
// bytes, logs its calls, and fails where it is told to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bytes.h"
#include "scripted/script.h"

namespace zvmp::test {

/// Any thread may call it. It reports `EngineEvent::kReady` within Open for a file, and with a stream's first data.
class ScriptedEngine final : public EngineScript {
 public:
  static constexpr uint32_t kBlockSize = 18800;
  /// What `SetPositionEx` answers for each millisecond.
  static constexpr int64_t kBytesPerMillisecond = 100;

  ~ScriptedEngine() { EndWorker(); }

  // What has happened.

  /// Since the last time that this was asked: "Open ts", "Play", "FastScan -1", "SetPosition 2000", "Subtitle
  /// a.srt".
  std::vector<std::string> TakeCalls();
  EngineState State() const;
  /// The value last set.
  template <typename T = uint32_t>
  std::optional<T> Config(EngineConfig id) const {
    const Bytes bytes = ConfigBytes(id);
    if (bytes.size() != sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  /// What was pulled or pushed since the engine was last started after a Stop. "rtp" has audio in channel 0 and
  /// video in channel 1.
  Bytes Received(size_t channel = 0) const;
  size_t ReceivedSize(size_t channel = 0) const;
  /// The answer to its last question for the service's PIDs.
  std::optional<EngineServiceRecord> Service() const;

  // The script.

  /// From now on the call of that name answers `result`; `ZVMP_OK` ends that.
  void Fail(const std::string& name, ModuleResult result = ZVMP_E_FAIL);
  void Refuse(EngineConfig id);
  void SetMedia(uint32_t duration_ms, std::vector<EngineStream> streams);
  template <typename T>
  void Preset(EngineConfig id, const T& value) {
    SetConfig(id, &value, sizeof value);
  }
  /// Its clock stands still unless it is moved.
  std::atomic<uint32_t> position_ms = 0;
  /// While false it reads nothing, so that a test can.
  std::atomic<bool> pulls = true;
  /// While true it keeps nothing of what it reads, and asks again after an empty read only once for each frame.
  std::atomic<bool> only_drains = false;
  /// While true, the end of the stream waits on the engine's thread, and the player does not hear of it.
  std::atomic<bool> holds_end = false;
  /// The end of the stream, pushed or read, has come since the engine was last started after a Stop.
  std::atomic<bool> end_reached = false;

  // Callbacks, made on the caller's thread.

  EngineCallbackTable Callbacks() const;
  /// A grey 4:2:0 picture; ShowNextFrame delivers one of 320 x 240.
  HRESULT EmitFrame(uint32_t width, uint32_t height);
  void EmitEvent(EngineEvent event, const void* data = nullptr, uint32_t size = 0);
  /// Has the engine's own thread run `task`. That thread lives from Play to Stop, which waits for it.
  void OnEngineThread(std::function<void()> task);

  ModuleResult Call(std::string_view name, int64_t number, const char16_t* text) override;
  ModuleResult SetConfig(EngineConfig id, const void* data, uint32_t size) override;
  ModuleResult GetConfig(EngineConfig id, void* out, uint32_t size) override;
  ModuleResult RegisterCallBack(const EngineCallbackTable& table) override;
  ModuleResult GetPosition(uint32_t* milliseconds) override;
  ModuleResult SetPositionEx(EngineSeekRecord* record) override;
  ModuleResult PushData(const uint8_t* data, int32_t size, uint32_t* taken) override;

 private:
  Bytes ConfigBytes(EngineConfig id) const;
  /// Answers what the script says of the call.
  ModuleResult Log(const std::string& name, const std::string& argument = "");
  void Open(const std::u16string& url);
  ModuleResult Enter(EngineState state, int32_t direction = 1);
  void EndWorker();
  void Work();
  /// Whether there was any data.
  bool Pull(size_t channel);
  void AskForService();
  void ReachEnd();
  void Keep(size_t channel, ByteSpan bytes);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> calls_;
  std::map<std::string, ModuleResult> failures_;
  std::vector<EngineConfig> refused_;
  std::map<EngineConfig, Bytes> config_;
  uint32_t duration_ms_ = 0;
  std::vector<EngineStream> streams_;

  EngineCallbackTable callbacks_;
  EngineState state_ = EngineState::kClosed;
  int32_t direction_ = 1;
  std::u16string url_;
  size_t channels_ = 0;  // That it pulls from.
  std::atomic<bool> ready_ = false;
  std::atomic<bool> needs_service_ = false;
  std::atomic<bool> end_held_ = false;
  std::optional<EngineServiceRecord> service_;
  Bytes received_[2];

  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace zvmp::test
