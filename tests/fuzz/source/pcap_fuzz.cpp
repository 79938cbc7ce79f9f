/*
 * Hands the input to the capture parser and ignores the outcome; the seed holds two datagrams to
 * one multicast group.
 */
#include "broadcast/datagram.h"
#include "file_tuner/pcap.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvmp::file_tuner::ParsePcap({data, size});
  return 0;
}

std::vector<zvmp::Bytes> FuzzSeeds() {
  const zvmp::broadcast::UdpAddress group = {{224, 0, 23, 14}, 3937};
  return {zvmp::broadcast::PcapFile({{group, {1, 2, 3}}, {group, zvmp::Bytes(100), std::chrono::seconds(1)}})};
}
