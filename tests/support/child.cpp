#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace zvmp::test {

int ExitCodeOfChild(const std::function<int()>& body, unsigned seconds) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(seconds);
    // Without the handlers at exit and the destructors of statics, which are the parent's to run.
    _exit(body());
  }
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zvmp::test
