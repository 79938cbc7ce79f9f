// One fetch of a URL.
#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace zvmp::net_tuner {

/// Connects and reads ahead on a thread of its own, so that no caller is held up for longer than it chooses.
class Transfer {
 public:
  enum class State { kConnecting, kReceiving, kComplete, kBroken };

  struct Request {
    std::vector<std::string> urls;  ///< Tried in turn.
    const char* protocols = "";     ///< All that libavformat may use on the way, with commas between them.
    uint64_t offset = 0;
  };

  explicit Transfer(Request request);
  ~Transfer() { Cancel(); }

  /// True once the first byte has arrived. False when the server did not deliver one in time, or ended or broke off
  /// before it, or the transfer was cancelled first.
  bool AwaitConnection() { return AwaitConnection(kForever).value_or(false); }
  /// The same, but nothing when `patience` runs out before that is known: the transfer then goes on connecting
  /// until its answer is due.
  std::optional<bool> AwaitConnection(Milliseconds patience);
  void Cancel();

  /// Takes what has arrived.
  size_t Read(MutableByteSpan buffer);
  /// A transfer has ended only once its last byte was read, and one whose answer is overdue is broken.
  State Progress() const;
  /// Of the next byte to be read.
  uint64_t Offset() const;
  /// 0 when the server does not tell.
  uint64_t Size() const;
  bool IsSeekable() const;

 private:
  void Run(const Request& request, platform::StopToken& stop);
  /// Waits for room; false after a cancel.
  bool Keep(ByteSpan bytes, const platform::StopToken& stop);
  void Finish(State state);

  const platform::Deadline answer_due_;
  std::atomic<bool> answered_ = false;
  mutable std::mutex mutex_;
  platform::Condition changed_;
  State state_ = State::kConnecting;
  bool connected_ = false;
  bool seekable_ = false;
  uint64_t size_ = 0;
  uint64_t offset_;
  std::deque<uint8_t> received_;
  platform::Thread thread_;
};

}  // namespace zvmp::net_tuner
