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

/// Every copy wipes itself at its end.
struct RecordingKey {
  /// Nothing when the system has no randomness to give.
  static std::optional<RecordingKey> Draw();
  ~RecordingKey();

  std::array<uint8_t, 16> bytes = {};
};

class CAesTsPacketCipher {
 public:
  /// Nothing when OpenSSL has no AES.
  static std::optional<CAesTsPacketCipher> Create(const RecordingKey& key);

  /// Encrypts the whole units that `data` completes, and carries the rest into the next call, until which `*out` is
  /// valid. Units count from the first byte ever given.
  HRESULT Process(ByteSpan data, ByteSpan* out);

 private:
  struct FreeContext {
    void operator()(evp_cipher_ctx_st* context) const;
  };

  CAesTsPacketCipher();
  void Reserve(size_t size);
  void Gather(ByteSpan packets, size_t& count);

  std::unique_ptr<evp_cipher_ctx_st, FreeContext> context_;
  Bytes carry_;
  Bytes packets_;
  Bytes payloads_;
};

}  // namespace zvmp
