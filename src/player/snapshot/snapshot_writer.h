// Writes one picture at a time to a file, on a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/thread.h"
#include "zvmp/modules/engine.h"
#include "zvmp/modules/player_plugins.h"

namespace zvmp {

class CSnapshotWriter {
 public:
  enum class Code { kOpened = 1, kWritten = 2, kFailed = 3 };
  /// On the writer's thread. One of the last two codes ends every picture that was started, and the writer is idle
  /// by then, though the next picture is reported only after that call has returned; `name` is null with `kFailed`,
  /// and `failure` (a `ZVMP_SNAPSHOT_` reason) 0 with the others.
  using Callback = std::function<void(Code code, const char16_t* name, uint32_t failure)>;

  /// Copies the frame, unless there is a handler to supply its pixels later. S_FALSE while busy. Only S_OK is
  /// followed by calls of `report`.
  HRESULT Start(const EngineVideoFrame& frame, std::u16string name, ComPtr<IFrameHandler> handler, Callback report);
  /// A picture that is not yet whole fails, and leaves no file. Waits no longer than 3 s: a writer that is stuck in
  /// the file system is left to finish by itself, and holds its own references to all that it touches.
  void Stop();
  bool IsBusy() const { return *busy_; }

 private:
  struct Job;

  HRESULT Begin(Job job);
  static void Run(const Job& job, std::atomic<bool>& busy, platform::StopToken& stop);

  const std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<platform::Event> last_reported_;  // Set once the latest run has made its last report.
  platform::Thread thread_;
};

}  // namespace zvmp
