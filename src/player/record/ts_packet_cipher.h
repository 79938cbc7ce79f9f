// The payload encryption of recordings; docs/file-formats.md has the layout.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/bytes.h"
#include "si/demux/demux_types.h"
#include "zvmp/result.h"

struct evp_cipher_ctx_st;

namespace zvmp {

/// Two packets, whose payloads together are whole AES blocks.
inline constexpr size_t kCipherUnitSize = 2 * si::kTsPacketSize;
inline constexpr size_t kAes128Rounds = 10;

/// Every copy wipes itself at its end.
struct RecordingKey {
  /// Nothing when the system has no randomness to give.
  static std::optional<RecordingKey> Draw();
  ~RecordingKey();

  std::array<uint8_t, 16> bytes = {};
};

/// Who encrypts the blocks: the processor's AES instructions where it has them, else OpenSSL; or OpenSSL always.
enum class AesMethod { kFastest, kOpenSsl };

class CAesTsPacketCipher {
 public:
  /// Nothing when OpenSSL is needed and has no AES.
  static std::optional<CAesTsPacketCipher> Create(const RecordingKey& key, AesMethod method = AesMethod::kFastest);
  ~CAesTsPacketCipher();
  CAesTsPacketCipher(CAesTsPacketCipher&& other) noexcept = default;
  CAesTsPacketCipher& operator=(CAesTsPacketCipher&& other) noexcept = default;

  /// Encrypts the whole units that `data` completes, and carries the rest into the next call, until which `*out` is
  /// valid. Units count from the first byte ever given.
  HRESULT Process(ByteSpan data, ByteSpan* out);

 private:
  struct FreeContext {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  CAesTsPacketCipher() = default;
  void Reserve(size_t size);
  /// Whole units, into `packets_` from `unit` on.
  bool Encrypt(ByteSpan units, size_t unit);
  bool EncryptWithOpenSsl(ByteSpan units, uint8_t* out);

  /// Null where the processor's instructions do the work, with the expanded key.
  std::unique_ptr<evp_cipher_ctx_st, FreeContext> context_;
  alignas(16) std::array<uint8_t, 16 * (kAes128Rounds + 1)> round_keys_ = {};
  Bytes carry_;
  Bytes packets_;
  /// The payloads laid end to end, for OpenSSL.
  Bytes payloads_;
};

}  // namespace zvmp
