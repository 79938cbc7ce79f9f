/*
 * Encrypts the payloads of transport-stream packets with AES-128 in ECB mode and leaves the 4-byte
 * headers as they are. `Create` chooses between the processor's AES instructions, which use
 * `round_keys_`, and an OpenSSL context; from then on `Encrypt` goes by whether `context_` is set.
 * `Process` cuts its input into units of two packets, keeps an incomplete one in `carry_` for the
 * next call, and answers with a view into `packets_`. Both ways give the same bytes.
 */
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "player/record/ts_packet_cipher.h"

namespace zvmp {
namespace {

using si::kTsPacketSize;

constexpr size_t kHeaderSize = 4;
constexpr size_t kPayloadSize = kTsPacketSize - kHeaderSize;
constexpr size_t kAesBlockSize = 16;
constexpr size_t kFirstCapacity = 100 * kCipherUnitSize;
// OpenSSL takes lengths as int; half of INT_MAX leaves room for the carried bytes as well.
constexpr size_t kLargestInput = INT_MAX / 2;

#if defined(__x86_64__)

// A unit's payloads, laid end to end, are 23 blocks; the twelfth has the first payload's last 8 bytes and the
// second's first 8. The instructions take each block where it lies, so that no byte is copied but the headers.
constexpr size_t kBlocksPerUnit = 2 * kPayloadSize / kAesBlockSize;
constexpr size_t kSplitBlock = kPayloadSize / kAesBlockSize;
constexpr size_t kSplitBytes = kPayloadSize % kAesBlockSize;
static_assert(kBlocksPerUnit * kAesBlockSize == 2 * kPayloadSize && 2 * kSplitBytes == kAesBlockSize);

/// Where block n of a unit begins; the split block's second half begins in the second packet's payload.
constexpr size_t BlockOffset(size_t block) {
  // Block 11 begins at 4 + 11 * 16 = 180 and has 8 bytes left in the first packet. Its other half
  // takes 192 to 199, so block 12 begins at 188 + 4 + 16 - 8 = 200.
  return block <= kSplitBlock ? kHeaderSize + block * kAesBlockSize
                              : kTsPacketSize + kHeaderSize + (block - kSplitBlock) * kAesBlockSize - kSplitBytes;
}
constexpr size_t kSplitSecondHalf = kTsPacketSize + kHeaderSize;

/// Eight blocks in flight hide the latency of the rounds.
constexpr size_t kInFlight = 8;

#define ZVMP_AES [[gnu::target("aes,sse4.1")]]

// The three shifted XORs turn each 32-bit word into the XOR of itself and all lower words. The
// shuffle then spreads the top word of `assist`, which holds the rotated, substituted word with
// the round constant, over all four.
ZVMP_AES __m128i NextRoundKey(__m128i key, __m128i assist) {
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, _mm_shuffle_epi32(assist, 0xFF));
}

/// FIPS 197, 5.2, with its round constants.
template <int... kRoundConstants>
ZVMP_AES void ExpandKey(const uint8_t* key, __m128i* round_keys, std::integer_sequence<int, kRoundConstants...>) {
  round_keys[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  // The key-assist instruction needs its constant as an immediate, hence the template arguments.
  // The comma fold keeps the order, which matters because each key is derived from the one before.
  size_t round = 0;
  ((round_keys[round + 1] =
        NextRoundKey(round_keys[round], _mm_aeskeygenassist_si128(round_keys[round], kRoundConstants)),
    ++round),
   ...);
}

// `round_keys` is written through __m128i pointers, so it must be aligned to 16 bytes and have
// room for eleven keys, 176 bytes: the key itself and one for each constant.
ZVMP_AES void ExpandKey(const RecordingKey& key, uint8_t* round_keys) {
  ExpandKey(key.bytes.data(), reinterpret_cast<__m128i*>(round_keys),
            std::integer_sequence<int, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36>());
}

template <size_t kBlock>
ZVMP_AES __m128i LoadBlock(const uint8_t* unit) {
  if constexpr (kBlock == kSplitBlock) {
    // Bytes 180 to 187 of the unit become the low half and 192 to 199 the high half, which skips
    // the second packet's header.
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(unit + BlockOffset(kBlock))),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(unit + kSplitSecondHalf)));
  }
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(unit + BlockOffset(kBlock)));
}

template <size_t kBlock>
ZVMP_AES void StoreBlock(__m128i block, uint8_t* unit) {
  if constexpr (kBlock == kSplitBlock) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(unit + BlockOffset(kBlock)), block);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(unit + kSplitSecondHalf), _mm_unpackhi_epi64(block, block));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(unit + BlockOffset(kBlock)), block);
  }
}

/// Blocks kFirst... of a unit, all through each round together.
template <size_t kFirst, size_t... kNext>
ZVMP_AES void EncryptBlocks(const __m128i* keys, const uint8_t* in, uint8_t* out, std::index_sequence<kNext...>) {
  __m128i blocks[] = {_mm_xor_si128(LoadBlock<kFirst + kNext>(in), keys[0])...};
  // The first key is already mixed in; the last round has its own instruction and stays out of
  // this loop.
  for (size_t round = 1; round < kAes128Rounds; ++round) {
    const __m128i key = keys[round];
    ((blocks[kNext] = _mm_aesenc_si128(blocks[kNext], key)), ...);
  }
  (StoreBlock<kFirst + kNext>(_mm_aesenclast_si128(blocks[kNext], keys[kAes128Rounds]), out), ...);
}

ZVMP_AES void EncryptUnits(const uint8_t* round_keys, ByteSpan units, uint8_t* out) {
  const auto* keys = reinterpret_cast<const __m128i*>(round_keys);
  // The loop ends only on an exact match, so the size must be a multiple of the unit; `Process`
  // passes nothing else.
  for (const uint8_t* in = units.data(); in != units.data() + units.size(); in += kCipherUnitSize) {
    std::memcpy(out, in, kHeaderSize);
    std::memcpy(out + kTsPacketSize, in + kTsPacketSize, kHeaderSize);
    EncryptBlocks<0>(keys, in, out, std::make_index_sequence<kInFlight>());
    EncryptBlocks<kInFlight>(keys, in, out, std::make_index_sequence<kInFlight>());
    // The 23 blocks go as 8, 8 and 7.
    EncryptBlocks<2 * kInFlight>(keys, in, out, std::make_index_sequence<kBlocksPerUnit - 2 * kInFlight>());
    out += kCipherUnitSize;
  }
}

bool HasAesInstructions() {
  constexpr unsigned kFeatureLeaf = 1;
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) && (ecx & bit_AES) && (ecx & bit_SSE4_1);
}

#else

// With this answer `Create` takes OpenSSL, so the two empty functions below are needed to compile
// but are not called.
bool HasAesInstructions() { return false; }
void ExpandKey(const RecordingKey&, uint8_t*) {}
void EncryptUnits(const uint8_t*, ByteSpan, uint8_t*) {}

#endif

}  // namespace

std::optional<RecordingKey> RecordingKey::Draw() {
  RecordingKey key;
  return RAND_bytes(key.bytes.data(), sizeof key.bytes) == 1 ? std::optional(key) : std::nullopt;
}

// OPENSSL_cleanse, since a compiler may drop a plain memset on memory that is about to go away.
RecordingKey::~RecordingKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

void CAesTsPacketCipher::FreeContext::operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }

CAesTsPacketCipher::~CAesTsPacketCipher() { OPENSSL_cleanse(round_keys_.data(), round_keys_.size()); }

std::optional<CAesTsPacketCipher> CAesTsPacketCipher::Create(const RecordingKey& key, AesMethod method) {
  // The processor is asked once for the whole process.
  static const bool has_instructions = HasAesInstructions();
  CAesTsPacketCipher cipher;
  // `carry_` never holds more than one unit, so it need not grow later.
  cipher.carry_.reserve(kCipherUnitSize);
  if (method == AesMethod::kFastest && has_instructions) {
    ExpandKey(key, cipher.round_keys_.data());
  } else {
    cipher.context_.reset(EVP_CIPHER_CTX_new());
    EVP_CIPHER_CTX* context = cipher.context_.get();
    // A unit's payloads are whole blocks, so padding is off and no final call is needed.
    if (context == nullptr ||
        EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.bytes.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
      return std::nullopt;
    }
  }
  cipher.Reserve(kFirstCapacity);
  return cipher;
}

void CAesTsPacketCipher::Reserve(size_t size) {
  // Growth at least doubles the buffer and may move it, which ends the validity of a view that an
  // earlier `Process` gave out.
  if (size <= packets_.size()) return;
  packets_.resize(std::max(size, 2 * packets_.size()));
  if (context_) payloads_.resize(packets_.size());
}

// `unit` is the index in the output at which the first of `units` is placed.
bool CAesTsPacketCipher::Encrypt(ByteSpan units, size_t unit) {
  uint8_t* const out = packets_.data() + unit * kCipherUnitSize;
  if (context_) return EncryptWithOpenSsl(units, out);
  EncryptUnits(round_keys_.data(), units, out);
  return true;
}

// Headers go straight to their places. Payloads are laid end to end, as one long call is what makes OpenSSL fast.
bool CAesTsPacketCipher::EncryptWithOpenSsl(ByteSpan units, uint8_t* out) {
  const size_t count = units.size() / kTsPacketSize;
  uint8_t* const payloads = payloads_.data();
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(out + i * kTsPacketSize, units.data() + i * kTsPacketSize, kHeaderSize);
    std::memcpy(payloads + i * kPayloadSize, units.data() + i * kTsPacketSize + kHeaderSize, kPayloadSize);
  }
  // Encrypted in place: `payloads` is both source and target.
  auto size = static_cast<int>(count * kPayloadSize);
  if (EVP_EncryptUpdate(context_.get(), payloads, &size, payloads, size) != 1) return false;
  for (size_t i = 0; i < count; ++i)
    std::memcpy(out + i * kTsPacketSize + kHeaderSize, payloads + i * kPayloadSize, kPayloadSize);
  return true;
}

HRESULT CAesTsPacketCipher::Process(ByteSpan data, ByteSpan* out) {
  if (data.empty() || data.size() > kLargestInput || out == nullptr) return E_INVALIDARG;
  *out = {};
  // Has to come before `Encrypt`, which writes to the buffers without checking their size.
  Reserve(carry_.size() + data.size());

  size_t units = 0;
  // With 188 bytes carried and 1000 new ones, 188 complete the first unit, 752 of the other 812
  // make two more, and 60 are carried on; the answer is 3 * 376 = 1128 bytes.
  if (!carry_.empty()) {
    const size_t taken = std::min(kCipherUnitSize - carry_.size(), data.size());
    Append(carry_, data.first(taken));
    data = data.subspan(taken);
    // Still short of a unit: a success with an empty answer.
    if (carry_.size() < kCipherUnitSize) return S_OK;
    if (!Encrypt(carry_, units++)) return E_FAIL;
  }
  const ByteSpan rest = data.last(data.size() % kCipherUnitSize);
  const ByteSpan whole = data.first(data.size() - rest.size());
  if (!whole.empty() && !Encrypt(whole, units)) return E_FAIL;
  carry_.assign(rest.begin(), rest.end());
  *out = {packets_.data(), (units + whole.size() / kCipherUnitSize) * kCipherUnitSize};
  return S_OK;
}

}  // namespace zvmp
