#include "support/child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/event_log.h"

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

std::optional<int> ExitCodeOfChildInTime(const std::function<int()>& body, unsigned seconds,
                                         const std::function<void()>& let_go) {
  // In real time, whatever clock the test gives the library.
  std::mutex mutex;
  std::condition_variable changed;
  bool exited = false, late = false;
  std::atomic<pid_t> watching = 0;
  std::thread watcher([&] {
    watching = gettid();
    std::unique_lock lock(mutex);
    late = !changed.wait_for(lock, kPatience, [&] { return exited; });
    lock.unlock();
    if (late) let_go();
  });
  const auto end_watch = [&] {
    {
      const std::lock_guard lock(mutex);
      exited = true;
    }
    changed.notify_all();
    watcher.join();
  };
  // The fork comes once the watcher sleeps in its wait, outside the allocator.
  if (!AreAsleep({&watching})) {
    end_watch();
    let_go();
    return std::nullopt;
  }
  const int code = ExitCodeOfChild(body, seconds);
  end_watch();
  if (late) return std::nullopt;
  return code;
}

namespace {

constexpr char kNoState = '?';

/// The state that the kernel gives the thread (`S` asleep, `R` running...), or `kNoState` once it has left. Read
/// without allocating, so that the thread cannot be waiting for a lock of the allocator that this one holds.
char StateOf(pid_t thread) {
  if (thread == 0) return kNoState;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return kNoState;
  char stat[512];
  const ssize_t length = read(file, stat, sizeof stat - 1);
  close(file);
  if (length <= 0) return kNoState;
  stat[length] = '\0';
  // After the name, which is in parentheses and may hold any character.
  const char* end_of_name = std::strrchr(stat, ')');
  return end_of_name != nullptr && end_of_name[1] == ' ' ? end_of_name[2] : kNoState;
}

}  // namespace

bool HasLeft(const std::atomic<pid_t>& thread) {
  return Eventually([&] { return thread != 0 && StateOf(thread) == kNoState; });
}

bool AreAsleep(std::initializer_list<const std::atomic<pid_t>*> threads) {
  constexpr int kLooks = 2;
  const auto all_asleep = [&] {
    return std::ranges::all_of(threads, [](const std::atomic<pid_t>* thread) { return StateOf(*thread) == 'S'; });
  };
  for (int look = 0; look < kLooks; ++look) {
    if (!Eventually(all_asleep)) return false;
  }
  return true;
}

}  // namespace zvmp::test
