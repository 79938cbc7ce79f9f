#include "si/sidecoder/crc32.h"

#include <array>
#include <utility>

namespace zvmp::si {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;
constexpr uint32_t kInitialValue = 0xFFFFFFFF;

// Every repeat of every section passes here, so the bytes are taken a block at a time: table n gives the CRC of a
// byte followed by n zeros, and the look-ups of one block do not wait for each other.
constexpr size_t kBlockSize = 16;
constexpr auto kTables = [] {
  std::array<std::array<uint32_t, 256>, kBlockSize> tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte << 24;
    for (auto& table : tables) {
      for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31 ? kPolynomial : 0);
      table[byte] = crc;
    }
  }
  return tables;
}();

uint32_t AddBlock(uint32_t crc, const uint8_t* block) {
  // The bytes that the CRC so far does not touch come first, so that only the last four wait for it.
  uint32_t sum = 0;
#pragma GCC unroll 16
  for (size_t i = sizeof crc; i < kBlockSize; ++i) sum ^= kTables[kBlockSize - 1 - i][block[i]];
  const auto head = [&](size_t i) { return kTables[kBlockSize - 1 - i][block[i] ^ (crc >> (24 - 8 * i) & 0xFF)]; };
  return sum ^ (head(0) ^ head(1)) ^ (head(2) ^ head(3));
}

}  // namespace

uint32_t SiCrc32(ByteSpan bytes) {
  uint32_t crc = kInitialValue;
  for (; bytes.size() >= kBlockSize; bytes = bytes.subspan(kBlockSize)) crc = AddBlock(crc, bytes.data());
  for (const uint8_t byte : bytes) crc = crc << 8 ^ kTables[0][crc >> 24 ^ byte];
  return crc;
}

}  // namespace zvmp::si
