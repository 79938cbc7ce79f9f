/*
 * Decides which folder the file tuner plays from and publishes it in ZVMP_AIR. GoOnAir takes one
 * of three sources: the demo written into the scratch folder, a folder of captures used where it
 * is, or one capture linked into the scratch folder under the standard's capture name. Captures
 * are opened and read once beforehand, so that a bad one ends in a Failure with the system's
 * reason.
 */
#include "air.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#ifdef ZVTV_HAS_DEMO
#include "broadcast/demo/demo.h"
#endif

namespace zvtv {
namespace {

namespace fs = std::filesystem;

// What the file tuner plays: any file of the standard's kind, and on a frequency "474000.ts".
bool IsCaptureName(const fs::path& file, const Standard& standard, bool on_a_frequency = true) {
  // "474000.ts" has the stem "474000" and passes; "news.ts" passes only when no frequency is asked
  // for. The test for an empty stem is needed because all_of is true of nothing.
  const std::string stem = file.stem().string();
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  return file.extension() == fs::path(standard.capture_name).extension() &&
         (!on_a_frequency || (!stem.empty() && std::ranges::all_of(stem, is_digit)));
}

}  // namespace

std::vector<std::string> WriteDemo([[maybe_unused]] const Standard& standard,
                                   [[maybe_unused]] const fs::path& folder) {
#ifdef ZVTV_HAS_DEMO
  return broadcast::WriteDemo(standard.name, folder,
                              std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
#else
  throw Failure("this build has no libav, and so no demo broadcast: use a capture");
#endif
}

void CheckReadable(const fs::path& file) {
  // A folder opens, and fails only when it is read. A pipe would hold the open up, and the tuner's after it.
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status = {};
  char byte = 0;
  std::string reason;
  // fstat and read run only on an open descriptor, and errno is copied before close can change it.
  // An empty file passes, since read then answers 0.
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || read(descriptor, &byte, 1) < 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = "not a regular file";
  }
  if (descriptor >= 0) close(descriptor);
  if (!reason.empty()) throw Failure("cannot read " + file.string() + ": " + reason);
}

TempFolder::TempFolder() {
  const std::optional<std::string> made = AskDisk<std::string>([] {
    std::string name = (fs::temp_directory_path() / "zvtv-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `name` holds the real path afterwards. An empty string
    // stands for its failure.
    return mkdtemp(name.data()) != nullptr ? name : std::string();
  });
  if (!made || made->empty()) throw Failure("cannot make a temporary folder");
  path_ = *made;
}

// A folder whose disk does not answer is left behind.
TempFolder::~TempFolder() {
  // The work holds its own copy of the path, so it does not reach into an object that is being
  // destroyed.
  AskDisk<bool>([path = path_] {
    std::error_code ignored;
    return fs::remove_all(path, ignored) > 0;
  });
}

void GoOnAir(const Options& options, const fs::path& scratch) {
  fs::path folder = scratch;
  if (options.air.empty()) {
    WriteDemo(*options.standard, scratch);
  } else if (fs::is_directory(options.air) && !IsCaptureName(options.air, *options.standard, false)) {
    folder = options.air;
    std::error_code error;
    // Only files named by a frequency are checked. An error ends the loop and is reported after
    // it.
    for (fs::directory_iterator file(folder, error), end; !error && file != end; file.increment(error)) {
      if (IsCaptureName(*file, *options.standard)) CheckReadable(*file);
    }
    if (error) throw Failure("cannot read " + folder.string() + ": " + error.message());
  } else if (fs::exists(options.air)) {
    CheckReadable(options.air);
    fs::create_directories(scratch);
    // The target is made absolute because a relative link would be resolved from the scratch
    // folder, not from the working folder.
    fs::create_symlink(fs::absolute(options.air), scratch / options.standard->capture_name);
  } else {
    throw Failure("there is no capture or folder " + options.air.string());
  }
  setenv("ZVMP_AIR", fs::absolute(folder).c_str(), 1);
}

}  // namespace zvtv
