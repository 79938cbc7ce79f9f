// Preloaded into a host, this stands in for a disk that has stopped answering: while the file that ZVMP_HELD_WHILE
// names exists, the calls about a path that contains ZVMP_HELD_PATH wait. ZVMP_HELD_CALLS=writes holds only the
// writes to such files, so that they open and then stall; anything else holds every call that asks about, makes or
// opens such a path.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <typename Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool HoldsOnlyWrites() {
  const char* calls = getenv("ZVMP_HELD_CALLS");
  return calls != nullptr && std::strcmp(calls, "writes") == 0;
}

void HoldIfIn(const char* path) {
  const char* part = getenv("ZVMP_HELD_PATH");
  const char* control = getenv("ZVMP_HELD_WHILE");
  if (path == nullptr || part == nullptr || control == nullptr || std::strstr(path, part) == nullptr) return;
  static auto* const exists = Real<int(const char*, int)>("access");
  constexpr timespec kTick = {0, 10'000'000};
  while (exists(control, F_OK) == 0) nanosleep(&kTick, nullptr);
}

void HoldCall(const char* path) {
  if (!HoldsOnlyWrites()) HoldIfIn(path);
}

void HoldWrite(int descriptor) {
  if (!HoldsOnlyWrites()) return;
  char link[32];
  char path[4096] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  if (readlink(link, path, sizeof path - 1) > 0) HoldIfIn(path);
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

// The library is built with hidden names, and these stand in for the system's.
#define ZVMP_SEEN __attribute__((visibility("default")))

extern "C" {

// Each asks the system as it would have without this.
#define ZVMP_HOLD_PATH_CALL(name, result, parameters, arguments) \
  ZVMP_SEEN result name parameters {                             \
    HoldCall(path);                                              \
    static auto* const real = Real<result parameters>(#name);    \
    return real arguments;                                       \
  }

ZVMP_HOLD_PATH_CALL(stat, int, (const char* path, struct stat* facts), (path, facts))
ZVMP_HOLD_PATH_CALL(lstat, int, (const char* path, struct stat* facts), (path, facts))
ZVMP_HOLD_PATH_CALL(stat64, int, (const char* path, struct stat64* facts), (path, facts))
ZVMP_HOLD_PATH_CALL(lstat64, int, (const char* path, struct stat64* facts), (path, facts))
ZVMP_HOLD_PATH_CALL(access, int, (const char* path, int mode), (path, mode))
ZVMP_HOLD_PATH_CALL(mkdir, int, (const char* path, mode_t mode), (path, mode))
ZVMP_HOLD_PATH_CALL(opendir, DIR*, (const char* path), (path))

// open() and open64() take a mode only with the flags that make a file.
#define ZVMP_HOLD_OPEN(name)                                           \
  ZVMP_SEEN int name(const char* path, int flags, ...) {               \
    va_list arguments;                                                 \
    va_start(arguments, flags);                                        \
    const mode_t mode = ModeOf(flags, arguments);                      \
    va_end(arguments);                                                 \
    HoldCall(path);                                                    \
    static auto* const real = Real<int(const char*, int, ...)>(#name); \
    return real(path, flags, mode);                                    \
  }

ZVMP_HOLD_OPEN(open)
ZVMP_HOLD_OPEN(open64)

ZVMP_SEEN ssize_t write(int descriptor, const void* bytes, size_t size) {
  HoldWrite(descriptor);
  static auto* const real = Real<ssize_t(int, const void*, size_t)>("write");
  return real(descriptor, bytes, size);
}

ZVMP_SEEN ssize_t pwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
  HoldWrite(descriptor);
  static auto* const real = Real<ssize_t(int, const void*, size_t, off_t)>("pwrite");
  return real(descriptor, bytes, size, offset);
}

}  // extern "C"
