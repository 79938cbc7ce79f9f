// Calls to a disk that may stop answering, made for a thread that others wait for.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace zvmp {

/// How long a call that holds the player's turn waits for the disk, in all: as long as a stop waits for a writer.
/// A `platform::CallDeadline` that the call holds bounds all its waits for the disk together.
inline constexpr Milliseconds kDiskPatience = 2s;

/// The folders that a call to the disk is about. Calls about a folder that answers ask it side by side, each in its
/// own time. Once a call has given up on its ask with all of its time spent, or at a Close, the folder is known not
/// to answer, and no other call asks the disk about it until that ask has ended, so that a disk that does not
/// answer holds one thread for each folder and question, however often it is asked. A call that gave up with only
/// a part of its time spent, under a `platform::CallDeadline` within its own, leaves the ask the rest of that time:
/// a folder that is only slow is not marked by a look that informs.
using DiskFolders = std::vector<std::u16string>;

/// What a call does about an earlier ask about one of its folders that a call has given up on.
enum class EarlierCall {
  kAwait,   ///< Waits for it to end, and then begins.
  kGiveUp,  ///< Gives up at once, for a call whose answer may go unknown.
};

/// A question about folders whose answer depends on them alone, and that a second ask would change nothing by: the
/// calls that ask it about the same folders while an ask of it is under way take that ask's answer, in place of
/// asking the disk again. Each question is one object, known by its address.
template <typename Answer>
struct DiskQuestion {
  /// For the reader; it also keeps two questions from being one object.
  const char* what;
};

namespace disk_call {

/// The untyped part of `CallDisk` and `AskDisk`. `call` leaves its answer in `exchange`; when every call that
/// waited for it has given up, `unheard` is called on the disk's thread once it has returned. A call that takes the
/// answer of an ask of `question` under way gets that ask's exchange in `exchange`.
bool Ask(platform::Event* cut, const DiskFolders& about, EarlierCall earlier, const void* question,
         std::shared_ptr<void>& exchange, std::function<void()> call, std::function<void()> unheard);

}  // namespace disk_call

/// Makes `call` on a thread of its own and waits until it returns, `kDiskPatience` (or what is left of the calling
/// thread's `platform::CallDeadline`) has passed or `cut` is set, as a Close sets it before it waits for its turn.
/// False when it gave up: the call then ends by itself, unheard, as a writer that a stop let go does, and so holds
/// copies of all that it touches; or it never began, when an earlier call about one of its folders had been given
/// up on and was still under way.
inline bool CallDisk(platform::Event* cut, const DiskFolders& about, std::function<void()> call,
                     EarlierCall earlier = EarlierCall::kAwait) {
  std::shared_ptr<void> exchange;
  return disk_call::Ask(cut, about, earlier, nullptr, exchange, std::move(call), nullptr);
}

/// What `ask` answers, or nothing when `CallDisk` gave up on it. An answer that comes after every call that waited
/// for it gave up is handed to `undo`, on the disk's thread.
template <typename Answer>
std::optional<Answer> AskDisk(platform::Event* cut, const DiskFolders& about, std::function<Answer()> ask,
                              std::function<void(Answer&)> undo = nullptr,
                              EarlierCall earlier = EarlierCall::kAwait,
                              const DiskQuestion<Answer>* question = nullptr) {
  using Exchange = std::optional<Answer>;
  const auto own = std::make_shared<Exchange>();
  std::shared_ptr<void> exchange = own;
  const bool answered = disk_call::Ask(
      cut, about, earlier, question, exchange, [own, ask = std::move(ask)] { *own = ask(); },
      [own, undo = std::move(undo)] {
        if (undo && *own) undo(**own);
      });
  // Shared with the other calls that took it, and so copied.
  return answered ? *std::static_pointer_cast<const Exchange>(exchange) : std::nullopt;
}

}  // namespace zvmp
