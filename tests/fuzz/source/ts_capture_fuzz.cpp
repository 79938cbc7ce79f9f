// A transport-stream capture as a user brings it to the file tuner: its framing is found from the sync bytes alone.
// Whatever the file holds, the tuner gets whole packets, and a stored file comes to its end.
#include <cstdlib>

#include "broadcast/multiplex.h"
#include "file_tuner/ts_capture.h"
#include "fuzz/fuzz_target.h"
#include "support/files.h"

using namespace zvmp;
using namespace std::chrono_literals;
using file_tuner::StreamTime;
using file_tuner::TsCapture;

namespace {

constexpr size_t kPacket = TsCapture::kPacketSize;
constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kTimeCodeSize = 4;
constexpr size_t kParitySize = 16;
// Few packets for each read, so that reads end within the periods and windows of the file, and as many as the
// tuner asks for.
constexpr size_t kSmallBuffer = 7;
constexpr size_t kLargeBuffer = 512;
// The tuner reads every 20 ms of the stream's clock.
constexpr StreamTime kReadStep = 20ms;
constexpr int kPacedReads = 64;
// Later than any packet of a fuzzed file can be due.
constexpr StreamTime kAtOnce = 1000h;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Each read gives whole packets, and a capture read at once ends within a read for each packet that it holds,
// and one more.
size_t ReadThrough(TsCapture& capture, Bytes& buffer, uint64_t file_size) {
  size_t packets = 0;
  for (uint64_t reads = 0; !capture.AtEnd(); ++reads) {
    Require(reads <= file_size / kPacket + 1);
    const size_t size = capture.Read(buffer, kAtOnce);
    Require(size % kPacket == 0 && size <= buffer.size());
    for (size_t at = 0; at < size; at += kPacket) Require(buffer[at] == kSyncByte);
    packets += size / kPacket;
  }
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder for the whole run, which spares each input the making and removing of one.
  static const test::TempFolder folder;
  const std::filesystem::path path = folder / "capture.ts";
  test::WriteFile(path, ByteSpan(data, size));
  std::optional<TsCapture> capture = TsCapture::Open(path.string());
  if (!capture) return 0;
  Require(capture->Duration() >= 0s);

  Bytes buffer(kSmallBuffer * kPacket);
  StreamTime now = 0s;
  for (int read = 0; read < kPacedReads && !capture->AtEnd(); ++read, now += kReadStep) {
    const size_t read_size = capture->Read(buffer, now);
    Require(read_size % kPacket == 0);
    for (size_t at = 0; at < read_size; at += kPacket) Require(buffer[at] == kSyncByte);
  }
  const size_t most = size / kPacket;
  Require(ReadThrough(*capture, buffer, size) <= most);
  for (const StreamTime position : {capture->Duration() / 2, StreamTime::zero(), capture->Duration() + 1s}) {
    capture->Seek(position);
    Require(ReadThrough(*capture, buffer, size) <= most);
  }
  buffer.resize(kLargeBuffer * kPacket);
  capture->Seek(StreamTime::zero());
  Require(ReadThrough(*capture, buffer, size) <= most);
  return 0;
}

namespace {

// 30 packets, with clock references 100 ms apart; every fifth packet lost its sync byte where `damaged`.
Bytes Stream(bool damaged = false) {
  constexpr uint16_t kPid = 0x100;
  constexpr int kPacketsPerReference = 10;
  constexpr uint64_t kReferenceStep = 2'700'000;
  broadcast::Multiplex multiplex;
  const Bytes payload(kPacket - 4, 0xAA);
  for (int packet = 0; packet < 3 * kPacketsPerReference; ++packet) {
    if (packet % kPacketsPerReference == 0) {
      multiplex.AddPacket(kPid, false, {}, {.pcr = packet / kPacketsPerReference * kReferenceStep});
    } else {
      multiplex.AddPacket(kPid, false, payload);
    }
  }
  Bytes stream = multiplex.Take();
  for (size_t at = 3 * kPacket; damaged && at < stream.size(); at += 5 * kPacket) stream[at] = 0x07;
  return stream;
}

// Each packet after a time code of four bytes (192), or before sixteen bytes of parity (204).
Bytes Framed(ByteSpan packets, size_t period, uint32_t first_time_code = 0) {
  Bytes framed;
  uint32_t time_code = first_time_code;
  for (size_t at = 0; at + kPacket <= packets.size(); at += kPacket, ++time_code) {
    if (period == kPacket + kTimeCodeSize) {
      for (size_t byte = 0; byte < kTimeCodeSize; ++byte) {
        framed.push_back(static_cast<uint8_t>(time_code >> 8 * (kTimeCodeSize - 1 - byte)));
      }
    }
    Append(framed, packets.subspan(at, kPacket));
    if (period == kPacket + kParitySize) framed.resize(framed.size() + kParitySize, static_cast<uint8_t>(at));
  }
  return framed;
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  // Copy permission bits 01 and an arrival time whose top bits are 7: time codes that begin like a packet.
  constexpr uint32_t kTimeCodeLikeASyncByte = 0x47'00'00'00;
  const Bytes stream = Stream();
  std::vector<Bytes> seeds;
  for (const size_t period : {kPacket, kPacket + kTimeCodeSize, kPacket + kParitySize}) {
    seeds.push_back(Framed(stream, period));
    seeds.push_back(Framed(Stream(true), period));
  }
  seeds.push_back(Framed(stream, kPacket + kTimeCodeSize, kTimeCodeLikeASyncByte));
  seeds.push_back(Framed(Stream(true), kPacket + kTimeCodeSize, kTimeCodeLikeASyncByte));
  // A change of period in each third, after a few bytes that are none of a packet.
  const ByteSpan whole(stream);
  Bytes changing = {0x00, kSyncByte, 0x11};
  Append(changing, Framed(whole.first(10 * kPacket), kPacket));
  Append(changing, Framed(whole.subspan(10 * kPacket, 10 * kPacket), kPacket + kParitySize));
  Append(changing, Framed(whole.subspan(20 * kPacket), kPacket + kTimeCodeSize));
  seeds.push_back(changing);
  return seeds;
}
