// Children that a test forks while its own threads go on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <optional>

namespace zvmp::test {

/// Forks a child that runs `body` and exits with what it answers, or is ended by an alarm once `seconds` have
/// passed, so that a child that hangs fails its test rather than holds it up. Only the thread that forks is in the
/// child, which the thread sanitizer lets start none of its own. Answers the child's exit code, or -1 when it did
/// not exit.
int ExitCodeOfChild(const std::function<int()>& body, unsigned seconds);

/// As `ExitCodeOfChild`, while a thread of the parent is at work that the fork must not wait for: nothing when the
/// child had not exited within the tests' patience, which a fork that waits for the work takes. `let_go` then ends
/// the work, so that such a fork can end too.
std::optional<int> ExitCodeOfChildInTime(const std::function<int()>& body, unsigned seconds,
                                         const std::function<void()>& let_go);

/// This address sanitizer's allocator holds its locks across no fork, so that a child whose parent had another
/// thread inside it hangs in its first allocation or in its leak check at exit. A thread that has just ended may
/// still be freeing what it had, one just started allocating what it runs with, and one that begins a wait
/// registering itself: a test forks once each has left the process, or sleeps in its wait. They wait for that
/// within the tests' patience, for threads that store their `gettid()` in what is passed.
[[nodiscard]] bool HasLeft(const std::atomic<pid_t>& thread);
/// Each seen asleep twice in a row: one that slept for a lock of the allocator that another held is woken by its
/// release before the second look.
[[nodiscard]] bool AreAsleep(std::initializer_list<const std::atomic<pid_t>*> threads);

}  // namespace zvmp::test
