/*
 * Looks up the demo of a standard by name, builds its files in memory and writes them to a folder.
 * Several names may share one maker, which gets only the time and not the name it was asked under.
 * The files are written in the order the maker gives, and the first failure ends the work, leaving
 * earlier files in place.
 */
#include "broadcast/demo/demo.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "broadcast/demo/standards.h"

namespace zvmp::broadcast {
namespace {

struct Demo {
  std::string_view standard;
  DemoFiles (*make)(Time now);
};

constexpr Demo kDemos[] = {
    {"dvb-t", DvbDemo},
    // It has DVB's service information, and shares these UHF channels.
    {"cttb", DvbDemo},
    {"isdb-t", IsdbDemo},
    {"1seg", IsdbDemo},
    {"atsc", AtscDemo},
    {"t-dmb", TdmbDemo},
    {"dvb-h", DvbhDemo},
    {"atsc-mh", AtscMhDemo},
    {"cmmb", CmmbDemo},
};

}  // namespace

std::vector<std::string> WriteDemo(std::string_view standard, const std::filesystem::path& folder, Time now) {
  const Demo* demo = std::ranges::find(kDemos, standard, &Demo::standard);
  // Checked before the folder is made, so an unknown name leaves nothing behind.
  if (demo == std::end(kDemos)) throw std::runtime_error("there is no demo broadcast for " + std::string(standard));
  std::filesystem::create_directories(folder);
  std::vector<std::string> names;
  for (const auto& [name, content] : demo->make(now)) {
    std::ofstream file(folder / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush catches both.
    if (!file.flush()) throw std::runtime_error("cannot write " + (folder / name).string());
    names.push_back(name);
  }
  return names;
}

}  // namespace zvmp::broadcast
