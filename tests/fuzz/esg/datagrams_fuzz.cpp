// The input is a series of datagrams, each after its length in 16 bits and the port that it is sent to.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "esg/samples.h"
#include "fuzz/fuzz_target.h"
#include "platform/file.h"
#include "support/files.h"

using namespace zvmp;

namespace {

namespace fs = std::filesystem;

bool IsWithin(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

/// Hears of every path that the library asks the system about, to look at it, make it, open it or close it, before
/// it asks: a name that climbs out of the store is caught wherever it leads, also far above the temporary folder,
/// and before it writes there.
class StoreWatch final : public platform::DiskFaults {
 public:
  explicit StoreWatch(const fs::path& store) : store_(store.lexically_normal()) {}

  void Reach(const std::string& path) override {
    fs::path normal = fs::path(path).lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    // The folders on the way to the store are made and looked at.
    if (!IsWithin(normal, store_) && !IsWithin(store_, normal)) std::abort();
  }

 private:
  const fs::path store_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test::TempFolder folder;
  platform::SetDiskFaults(std::make_shared<StoreWatch>(folder / "a/b/c/esg"));
  {
    esg::EsgAcquisition acquisition({});
    acquisition.SetStorageFolder(folder.Wide() + u"a/b/c");
    for (BitReader in({data, size}); !in.AtEnd();) {
      const size_t length = in.U16();
      const esg::EsgAddress sender = test::AddressOf({broadcast::kEsgBootstrapAddress.host, in.U16()});
      acquisition.ProcessPacket(in.Bytes(length), sender);
    }
    acquisition.GetServiceTree();
  }
  platform::SetDiskFaults(nullptr);
  for (const std::string& file : folder.Files()) {
    if (!file.starts_with("a/b/c/esg/")) std::abort();
  }
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using namespace broadcast;
  const auto host = kEsgBootstrapAddress.host;
  std::vector<Bytes> seeds;
  for (const bool plain : {true, false}) {
    EsgProvider provider{1, "P", {host, 4000}, {test::SampleService(1, "One", 1)}};
    if (!plain) {
      provider.encoding = EsgEncoding::kBim;
      provider.streams = {{host, 4001}};
    }
    BitWriter out;
    for (FluteChannel& channel : EsgChannels({provider})) {
      channel.full_fdt = plain;
      channel.symbol_length = plain ? 1024 : 200;
      channel.fec_encoding_id = plain ? 0 : 129;
      channel.files.back().gzip = !plain;
      for (const Datagram& datagram : channel.Round()) {
        const Bytes bytes = plain ? datagram.payload : Ipv4Packet(datagram);
        out.U16(bytes.size()).U16(datagram.destination.port).Append(bytes);
      }
    }
    seeds.push_back(out.Take());
  }
  return seeds;
}
