// Recording and time shift beside plain writes of the same bytes, and the cipher beside plain AES.
#include <malloc.h>

#include <atomic>

#include <openssl/evp.h>

#include "platform/file_system.h"
#include "player/record/media_recorder.h"
#include "support/allocations.h"
#include "support/files.h"
#include "support/ratio.h"
#include "support/test_clock.h"
#include "tvcontrol/timeshift/segment_buffer.h"

namespace zvmp {
namespace {

// A block is 100 packets of 188 bytes. At 126 blocks a second that makes 2,368,800 bytes, so a run
// of 15 seconds moves about 35.5 MB.
constexpr size_t kBlockSize = 18'800;
constexpr size_t kBlocksPerSecond = 126;  // 19 Mbit/s.
constexpr size_t kSeconds = 15;
constexpr size_t kTsHeaderSize = 4;

// Only the sync bytes are real. The rest of each header is pattern as well, for instance 7, 14 and
// 21 after the first 0x47, so nothing may rely on the PIDs or flags in it.
Bytes Block() {
  Bytes block(kBlockSize);
  for (size_t i = 0; i < block.size(); ++i) block[i] = i % 188 == 0 ? 0x47 : static_cast<uint8_t>(i * 7);
  return block;
}

// Large allocations are mapped on their own and counted in hblkhd, not in uordblks, so a big
// buffer would be missed without the sum.
double HeapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

/// A unit's payloads end to end, as the file format encrypts them.
Bytes Payloads(ByteSpan units) {
  Bytes payloads;
  // The units must be whole packets, as subspan would reach past the end of a partial one. A block
  // of 18,800 bytes gives 18,400.
  for (size_t packet = 0; packet < units.size(); packet += si::kTsPacketSize) {
    Append(payloads, units.subspan(packet + kTsHeaderSize, si::kTsPacketSize - kTsHeaderSize));
  }
  return payloads;
}

/// Whether the cipher gave what plain AES gives for the same payloads with the same key.
bool EncryptsAsPlainAes(CAesTsPacketCipher& cipher, const RecordingKey& key, ByteSpan block) {
  ByteSpan out;
  // Equal sizes mean that the cipher held nothing back for a later call, so the timed loop that
  // follows starts without a carry.
  if (cipher.Process(block, &out) != S_OK || out.size() != block.size()) return false;
  // A payload of 184 bytes is 11.5 AES blocks, so AES blocks run across packet borders, and
  // encrypting packet by packet would give other bytes. The whole block has 1,150 of them with no
  // remainder, so EVP_EncryptUpdate puts out everything and no final call is needed.
  const Bytes clear = Payloads(block);
  Bytes expected(clear.size());
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  int size = 0;
  return EVP_EncryptInit(aes.get(), EVP_aes_128_ecb(), key.bytes.data(), nullptr) == 1 &&
         EVP_EncryptUpdate(aes.get(), expected.data(), &size, clear.data(), static_cast<int>(clear.size())) == 1 &&
         Payloads(out) == expected;
}

template <AesMethod kMethod>
void PacketCipher(benchmark::State& state) {
  const Bytes block = Block();
  const RecordingKey key = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  auto cipher = CAesTsPacketCipher::Create(key, kMethod);
  // Checked before the timing, so that a fast but wrong method gives an error and not a good
  // figure.
  if (!EncryptsAsPlainAes(*cipher, key, block)) return state.SkipWithError("not what plain AES gives");
  for (auto _ : state) {
    ByteSpan out;
    benchmark::DoNotOptimize(cipher->Process(block, &out));
  }
}

/// Over blocks that cut units, so that the carry from one to the next works too.
double CipherAllocations() {
  const Bytes block = Block();
  auto cipher = CAesTsPacketCipher::Create({});
  // Read once the block and the cipher exist, so that only what Process allocates is counted.
  const size_t before = bench::allocations;
  for (size_t i = 0; i < kSeconds * kBlocksPerSecond; ++i) {
    ByteSpan out;
    // The sizes fall by one byte a turn, 18,800, 18,799, 18,798 and so on, and start again after
    // kCipherUnitSize turns.
    cipher->Process(ByteSpan(block).first(kBlockSize - i % kCipherUnitSize), &out);
  }
  return static_cast<double>(bench::allocations - before);
}

/// Over the whole block, or over only as many bytes as its payloads have, which is what the cipher encrypts.
template <bool kPayloadsOnly>
void PlainAes(benchmark::State& state) {
  const Bytes block = Block();
  // For the payloads only the count matters: the first 18,400 bytes of the block are encrypted in
  // place of the payloads themselves, since the time AES takes doesn't hang on the data.
  const size_t size = kPayloadsOnly ? Payloads(block).size() : block.size();
  // EVP_EncryptUpdate may write up to a cipher block more than it is given, hence the extra room.
  Bytes out(block.size() + EVP_MAX_BLOCK_LENGTH);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  // The key is simply the first 16 bytes of the block.
  EVP_EncryptInit(aes.get(), EVP_aes_128_ecb(), block.data(), nullptr);
  for (auto _ : state) {
    int encrypted = 0;
    benchmark::DoNotOptimize(
        EVP_EncryptUpdate(aes.get(), out.data(), &encrypted, block.data(), static_cast<int>(size)));
  }
}

void PlainWrite(benchmark::State& state) {
  const Bytes block = Block();
  for (auto _ : state) {
    const test::TempFolder folder;
    // Declared after the folder, so that it is closed before the folder goes. Making both is part
    // of the timed work, as it is in Record.
    platform::File file(folder.Narrow() + "plain.ts", platform::File::kCreate);
    for (size_t i = 0; i < kSeconds * kBlocksPerSecond; ++i) {
      if (!file.Write(block)) return state.SkipWithError("cannot write");
    }
  }
}

/// Holds the input back, as a broadcast's own pace does, so that the ring drops nothing.
class Backlog final : public platform::DiskFaults {
 public:
  // Called by the pushing side before each block. With blocks of 18,800 bytes the 42nd is the
  // first to wait if nothing has been written: 789,600 bytes against a limit of 786,432.
  void Add(size_t size) {
    if ((bytes_ += size) < kHigh) return;
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return bytes_ < kLow; });
  }
  bool IsEmpty() const { return bytes_ == 0; }

 private:
  static constexpr size_t kHigh = 768 << 10;
  // The waiting block is counted but not yet pushed, so the recorder must write on its own until
  // it holds less than 65,536 - 18,800 = 46,736 bytes. If it kept more back, Add would never
  // return.
  static constexpr size_t kLow = 64 << 10;

  size_t WritableBytes(const std::string& path, size_t size) override {
    // Only the stream's own file counts. The bytes written there must match those added one for
    // one, as the unsigned count would wrap below zero.
    if (path.ends_with(".ts") && (bytes_ -= size) < kLow) {
      // The count changes outside the mutex. Taking the mutex before the notify keeps the wake-up
      // from falling between the waiter's check and its sleep, where it would be lost.
      const std::lock_guard lock(mutex_);
      drained_.notify_one();
    }
    // Allowing the full size means that no write is cut short: the hook is used only to count.
    return size;
  }

  std::atomic<size_t> bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable drained_;
};

/// Both answer the heap in use just before their end, or nothing when bytes were lost.
std::optional<double> Record(size_t seconds, bool encrypt) {
  const Bytes block = Block();
  const test::TempFolder folder;
  const auto backlog = std::make_shared<Backlog>();
  platform::SetDiskFaults(backlog);
  CMediaRecorder recorder;
  if (!recorder.Prepare({.folder = folder.Wide(),
                         .extension = u"ts",
                         .report = [](RecorderCode, const char16_t*, uint64_t) {},
                         .encrypt = encrypt}))
    return std::nullopt;
  for (size_t i = 0; i < seconds * kBlocksPerSecond; ++i) {
    // Add comes before Push, so that the bytes are counted before a write can take them off.
    backlog->Add(block.size());
    recorder.Push(block);
  }
  // Read before Stop, while the recorder still holds its buffers.
  const double heap = HeapInUse();
  // Stop comes before the hook is removed, so that the last writes are still counted. Otherwise
  // IsEmpty would report a loss.
  recorder.Stop();
  platform::SetDiskFaults(nullptr);
  return backlog->IsEmpty() ? std::optional(heap) : std::nullopt;
}

std::optional<double> TimeShift(size_t seconds, uint32_t length) {
  Bytes block = Block();
  Bytes read(kBlockSize);
  const test::TempFolder folder;
  test::TestClock clock;
  CTsSegmentBuffer store;
  store.Open({.folder = folder.Wide(), .length = length});
  // The lambda captures nothing and gets the block through the pointer given beside it.
  store.SetSource({[](MutableByteSpan destination, void* source) {
                     std::ranges::copy(*static_cast<Bytes*>(source), destination.begin());
                     return static_cast<int32_t>(kBlockSize);
                   },
                   &block});
  size_t delivered = 0;
  for (size_t i = 1; i <= seconds * kBlocksPerSecond; ++i) {
    // The test clock moves on a second for every 126 blocks, so 150 seconds of stream need no real
    // waiting.
    if (i % kBlocksPerSecond == 0) clock.Advance(1s);
    store.WriteOnce();
    while (const int32_t count = store.Read(read)) delivered += static_cast<size_t>(count);
  }
  // The store is still open here, so its buffers are part of the figure.
  return delivered == seconds * kBlocksPerSecond * kBlockSize ? std::optional(HeapInUse()) : std::nullopt;
}

template <typename Run>
bench::Benchmark Timed(Run run) {
  return [run](benchmark::State& state) {
    for (auto _ : state) {
      // This tests whether there is a value, not whether the heap figure is zero.
      if (!run(kSeconds)) return state.SkipWithError("bytes were lost");
    }
  };
}

template <typename Run>
std::function<double()> Growth(Run run) {
  // A result near 1 means that the heap doesn't grow with the length of the run. When bytes were
  // lost, value() throws, so no ratio is made from a broken run.
  return [run] { return run(10 * kSeconds).value() / run(kSeconds).value(); };
}

const auto kClearRecording = [](size_t seconds) { return Record(seconds, false); };
const auto kEncryptedRecording = [](size_t seconds) { return Record(seconds, true); };
const auto kTimeShift = [](size_t seconds) { return TimeShift(seconds, 60); };

ZVMP_RATIO("packet cipher / plain AES-128-ECB", PacketCipher<AesMethod::kFastest>, PlainAes<false>, 1.1);
// The stricter pair: against the whole block the cipher has about 2% less to encrypt, 18,400 bytes
// of 18,800.
ZVMP_RATIO("packet cipher / plain AES-128-ECB over the payloads alone", PacketCipher<AesMethod::kFastest>,
           PlainAes<true>, 1.1);
ZVMP_RATIO("packet cipher through OpenSSL / plain AES-128-ECB", PacketCipher<AesMethod::kOpenSsl>, PlainAes<false>,
           2);
ZVMP_FIGURE("allocations of the packet cipher in 15 s", CipherAllocations, 0);
ZVMP_RATIO("recording / plain writes", Timed(kClearRecording), PlainWrite, 3);
ZVMP_RATIO("encrypted recording / plain writes", Timed(kEncryptedRecording), PlainWrite, 3);
ZVMP_RATIO("time shift, stored and read back / plain writes", Timed(kTimeShift), PlainWrite, 3);
ZVMP_FIGURE("heap of a recording, 150 s / 15 s", Growth(kEncryptedRecording), 1.05);
ZVMP_FIGURE("heap of time shift, 150 s / 15 s", Growth(kTimeShift), 1.05);

}  // namespace
}  // namespace zvmp
