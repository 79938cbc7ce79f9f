// zvtv, the sample host. It uses the library's public headers alone.
//
// Read receiver.cpp first: it goes from finding a tuner to selecting a service. commands.cpp plays one, listing.cpp
// reads the guide, and event_watch.h is the sink.

#include <cstdio>

#include "event_watch.h"
#include "options.h"

int main(int argc, char** argv) {
  enum Status { kDone = 0, kFailed = 1, kMisused = 2, kInterrupted = 130 };
  const auto fail = [](Status status, const std::string& reason) {
    std::fprintf(stderr, "zvtv: %s\n", reason.c_str());
    return status;
  };

  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zvtv::CatchInterrupts();
  try {
    const zvtv::Options options = zvtv::ParseOptions({argv + 1, argv + argc});
    options.run(options);
  } catch (const zvtv::UsageError& error) {
    return fail(kMisused, std::string(error.what()) + "; see zvtv --help");
  } catch (const zvtv::Interrupted& error) {
    return fail(kInterrupted, error.what());
  } catch (const std::exception& error) {
    return fail(kFailed, error.what());
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kDone : fail(kFailed, "cannot write the output");
}
