// Children that a test forks while its own threads go on.
#pragma once

#include <functional>

namespace zvmp::test {

/// Forks a child that runs `body` and exits with what it answers, or is ended by an alarm once `seconds` have
/// passed, so that a child that hangs fails its test rather than holds it up. Only the thread that forks is in the
/// child, which the thread sanitizer lets start none of its own. Answers the child's exit code, or -1 when it did
/// not exit.
int ExitCodeOfChild(const std::function<int()>& body, unsigned seconds);

}  // namespace zvmp::test
