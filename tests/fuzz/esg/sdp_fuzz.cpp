/*
 * Reads the input as SDP text and discards what the parser returns, so nothing but a crash, a hang
 * or a sanitizer report can fail a run.
 */
#include "esg/samples.h"
#include "esg/sdp/sdp_streams.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvmp::esg::ParseSdpStreams(zvmp::AsText({data, size}));
  return 0;
}

std::vector<zvmp::Bytes> FuzzSeeds() {
  using zvmp::broadcast::TextBytes;
  return {TextBytes(zvmp::test::kSampleSdp),
          TextBytes("b=AS:1\r\nr=1 2 3\r\nz=1 2 3 4\r\nk=a:b\r\n"
                    "a=pgmpu:data:application/vnd.ms.wms-hdr.asfv1;base64,QVNG\r\n"
                    "m=video 1 udp 2\r\na=fmtp:2 config=0142E00DFFE10002674201000168;x=y\r\n")};
}
