/*
 * Holds the bit-level and byte-level decoders that the parsers share. They tolerate damage: the
 * number and Base64 readers have no error result, and unpacking fails as a whole only when zlib
 * cannot start or the limit would be passed.
 */
#include "esg/coding.h"

#include <memory>

#define ZLIB_CONST
#include <zlib.h>

#include "esg/ascii.h"

namespace zvmp::esg {
namespace {

// RFC 1952, 2.3.1.
constexpr uint8_t kGzipId1 = 0x1F;
constexpr uint8_t kGzipId2 = 0x8B;

bool HasGzipMagic(ByteSpan data) { return data.size() >= 2 && data[0] == kGzipId1 && data[1] == kGzipId2; }

}  // namespace

uint32_t ReadVarInt(BitReader& in) {
  constexpr int kMaxBytes = 6;
  uint32_t value = 0;
  bool more = true;
  for (int i = 0; i < kMaxBytes && more; ++i) {
    more = in.Flag();
    // The bytes 0x81 0x05 give 1 << 7 | 5 = 133. Six bytes carry 42 bits, of which the first ten
    // are shifted out.
    value = value << 7 | in.Bits(7);
  }
  return value;
}

std::optional<uint8_t> Base64Value(char character) {
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= 'a' && character <= 'z') return character - 'a' + 26;
  if (IsDigit(character)) return character - '0' + 52;
  if (character == '+') return 62;
  if (character == '/') return 63;
  return std::nullopt;
}

Bytes Base64Decode(std::string_view text) {
  Bytes bytes;
  uint32_t bits = 0;
  unsigned bit_count = 0;
  for (const char character : UpTo(text, '=')) {
    const auto value = Base64Value(character);
    if (!value) continue;
    bits = bits << 6 | *value;
    bit_count += 6;
    // "TQ" gives 19 << 6 | 16 = 1232 with twelve bits held; shifting by four yields 77, and the
    // four bits left over are dropped. Older bits above the byte are cut off by the cast.
    if (bit_count >= 8) bytes.push_back(static_cast<uint8_t>(bits >> (bit_count -= 8)));
  }
  return bytes;
}

std::optional<Bytes> Gunzip(ByteSpan data, size_t limit) {
  // The limit holds for data that is not packed too.
  if (!HasGzipMagic(data)) return data.size() <= limit ? std::optional(ToBytes(data)) : std::nullopt;

  constexpr int kGzipWrapper = 16;
  z_stream stream{.next_in = data.data(), .avail_in = static_cast<uInt>(data.size())};
  if (inflateInit2(&stream, MAX_WBITS + kGzipWrapper) != Z_OK) return std::nullopt;
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end_stream(&stream, inflateEnd);

  Bytes unpacked;
  uint8_t block[16 << 10];
  // Input that runs out ends the loop as well, since inflate then returns Z_BUF_ERROR for want of
  // progress.
  for (int status = Z_OK; status == Z_OK;) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t size = sizeof block - stream.avail_out;
    // Checked before appending, so the size never passes the limit and the subtraction cannot
    // wrap.
    if (size > limit - unpacked.size()) return std::nullopt;
    Append(unpacked, {block, size});
    // RFC 1952, 2.2: a file is a series of members.
    if (status == Z_STREAM_END && HasGzipMagic({stream.next_in, stream.avail_in})) status = inflateReset(&stream);
  }
  return unpacked;
}

}  // namespace zvmp::esg
