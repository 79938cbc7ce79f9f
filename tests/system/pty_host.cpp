// Runs a program with a terminal for its standard input, output and error, and copies what it writes there to its
// own standard output, as a user's terminal would show it. An interrupt is passed on to the program, and the
// program's status is its own.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kCannotRun = 127;
constexpr int kSignalled = 128;

pid_t program = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return kCannotRun;
  int terminal = -1;
  program = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (program < 0) return kCannotRun;
  if (program == 0) {
    execvp(argv[1], argv + 1);
    _exit(kCannotRun);
  }
  std::signal(SIGINT, [](int) { kill(program, SIGINT); });
  char buffer[4096];
  // The terminal reads as ended (EIO) once the program has gone.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    std::fwrite(buffer, 1, got, stdout);
    std::fflush(stdout);
  }
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
}
