// Calls to a disk that may stop answering, made for a thread that others wait for.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace zvmp {

/// How long a call that holds the player's turn waits for the disk, in all: as long as a stop waits for a writer.
/// A `platform::CallDeadline` that the call holds bounds all its waits for the disk together.
inline constexpr Milliseconds kDiskPatience = 2s;

/// The folders that a call to the disk is about. While one of them has a call under way, no other call about it
/// begins: the next one waits for that call first, within its own patience, so that a disk that does not answer
/// holds one thread for each folder, however often it is asked.
using DiskFolders = std::vector<std::u16string>;

/// What a call does about an earlier call under way about one of its folders.
enum class EarlierCall {
  kAwait,   ///< Waits for it to end, and then begins.
  kGiveUp,  ///< Gives up at once, for a call whose answer may go unknown.
};

/// Makes `call` on a thread of its own and waits until it returns, `kDiskPatience` (or what is left of the calling
/// thread's `platform::CallDeadline`) has passed or `cut` is set, as a Close sets it before it waits for its turn.
/// False when it gave up: the call then ends by itself, unheard, as a writer that a stop let go does, and so holds
/// copies of all that it touches; or it never began, when an earlier call about one of its folders was still under
/// way.
bool CallDisk(platform::Event* cut, const DiskFolders& about, std::function<void()> call,
              EarlierCall earlier = EarlierCall::kAwait);

/// What `ask` answers, or nothing when `CallDisk` gave up on it. An answer that comes after that is handed to
/// `undo`, on the disk's thread.
template <typename Answer>
std::optional<Answer> AskDisk(platform::Event* cut, const DiskFolders& about, std::function<Answer()> ask,
                              std::function<void(Answer&)> undo = nullptr,
                              EarlierCall earlier = EarlierCall::kAwait) {
  struct Exchange {
    std::mutex mutex;
    std::optional<Answer> answer;
    bool given_up = false;
  };
  const auto exchange = std::make_shared<Exchange>();
  CallDisk(
      cut, about,
      [exchange, ask = std::move(ask), undo = std::move(undo)] {
        Answer answer = ask();
        std::unique_lock lock(exchange->mutex);
        if (!exchange->given_up) {
          exchange->answer = std::move(answer);
          return;
        }
        lock.unlock();
        if (undo) undo(answer);
      },
      earlier);
  // An answer that came just as the wait ended counts.
  const std::lock_guard lock(exchange->mutex);
  exchange->given_up = !exchange->answer;
  return std::move(exchange->answer);
}

}  // namespace zvmp
