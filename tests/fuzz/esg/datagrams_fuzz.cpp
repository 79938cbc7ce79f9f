// The input is a series of datagrams, each after its length in 16 bits and the port that it is sent to.
#include <cstdlib>

#include "esg/samples.h"
#include "fuzz/fuzz_target.h"
#include "support/files.h"

using namespace zvmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test::TempFolder folder;
  esg::EsgAcquisition acquisition({});
  acquisition.SetStorageFolder(folder.Wide() + u"a/b/c");
  for (BitReader in({data, size}); !in.AtEnd();) {
    const size_t length = in.U16();
    const esg::EsgAddress sender = test::AddressOf({broadcast::kEsgBootstrapAddress.host, in.U16()});
    acquisition.ProcessPacket(in.Bytes(length), sender);
  }
  acquisition.GetServiceTree();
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
