#include "air.h"

#include <chrono>
#include <cstdlib>

#ifdef ZVTV_HAS_DEMO
#include "broadcast/demo/demo.h"
#endif

namespace zvtv {
namespace {

namespace fs = std::filesystem;

void WriteDemo([[maybe_unused]] std::string_view standard, [[maybe_unused]] const fs::path& folder) {
#ifdef ZVTV_HAS_DEMO
  broadcast::WriteDemo(standard, folder,
                       std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
#else
  throw Failure("this build has no libav, and so no demo broadcast: name a capture");
#endif
}

}  // namespace

TempFolder::TempFolder() {
  std::string name = (fs::temp_directory_path() / "zvtv-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw Failure("cannot make a temporary folder");
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void GoOnAir(const Options& options, const fs::path& scratch) {
  fs::path folder = scratch;
  if (options.air.empty()) {
    WriteDemo(options.standard->name, scratch);
  } else if (fs::is_directory(options.air)) {
    folder = options.air;
  } else if (fs::is_regular_file(options.air)) {
    fs::create_directories(scratch);
    fs::create_symlink(fs::absolute(options.air), scratch / options.standard->capture_name);
  } else {
    throw Failure("there is no capture or folder " + options.air.string());
  }
  setenv("ZVMP_AIR", fs::absolute(folder).c_str(), 1);
}

}  // namespace zvtv
