// Sections are checked as they arrive, every repeat of them, so the CRC is reckoned by carry-less multiplication
// where the processor has it (the folding of Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ
// Instruction", 2009, on 128-bit registers, and on 512-bit ones where VPCLMULQDQ multiplies four pairs at once),
// and from tables elsewhere.
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <array>
#include <iterator>

#include "si/sidecoder/crc32.h"

namespace zvmp::si {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;
constexpr uint32_t kInitialValue = 0xFFFFFFFF;

// Table n gives the CRC of a byte followed by n zeros, so that the look-ups of one block do not wait for each
// other.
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

uint32_t TableCrc32(ByteSpan bytes) {
  uint32_t crc = kInitialValue;
  for (; bytes.size() >= kBlockSize; bytes = bytes.subspan(kBlockSize)) crc = AddBlock(crc, bytes.data());
  for (const uint8_t byte : bytes) crc = crc << 8 ^ kTables[0][crc >> 24 ^ byte];
  return crc;
}

#if defined(__x86_64__)

// A 128-bit register holds 16 bytes as one polynomial, the top bit of the first byte the coefficient of x^127.

/// x^n mod P.
constexpr uint64_t PowerOfX(unsigned n) {
  uint32_t remainder = 1;
  for (unsigned i = 0; i < n; ++i) remainder = remainder << 1 ^ (remainder >> 31 ? kPolynomial : 0);
  return remainder;
}

/// P with its x^32, and x^64 / P, for Barrett's reduction of 64 bits to 32.
constexpr uint64_t kFullPolynomial = uint64_t{1} << 32 | kPolynomial;
constexpr uint64_t kBarrettQuotient = [] {
  uint64_t quotient = 0, remainder = 1;
  for (int bit = 64; bit >= 0; --bit, remainder <<= 1) {
    quotient <<= 1;
    if (remainder >> 32) remainder ^= kFullPolynomial, quotient |= 1;
  }
  return quotient;
}();

constexpr size_t kLanes = 8;
constexpr size_t kStripeSize = kLanes * kBlockSize;
/// Below this, the lanes cost more to join than they save.
constexpr size_t kLeastForLanes = 2 * kStripeSize;

/// Byte shifts for a tail of n bytes: from 16 - n, the bytes that move the top n down; from 32 - n, those that
/// move the rest up by n, with their high bit set where the tail goes.
constexpr std::array<uint8_t, 3 * kBlockSize> kShifts = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

#define ZVMP_FOLDING [[gnu::target("pclmul,sse4.1")]]

ZVMP_FOLDING __m128i LoadBlock(const uint8_t* bytes) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reverse);
}

/// What moves a block on by a number of bits: the multipliers of its high half and of its low one.
struct Distance {
  constexpr Distance() = default;
  constexpr Distance(unsigned bits) : high(PowerOfX(bits + 64)), low(PowerOfX(bits)) {}
  uint64_t high = 0;
  uint64_t low = 0;
};

constexpr Distance kNextBlock = 8 * kBlockSize;
constexpr Distance kNextStripe = 8 * kStripeSize;
/// From each lane to the last.
constexpr auto kToLastLane = [] {
  std::array<Distance, kLanes - 1> distances;
  for (size_t i = 0; i < distances.size(); ++i)
    distances[i] = Distance(static_cast<unsigned>(8 * kBlockSize * (kLanes - 1 - i)));
  return distances;
}();

ZVMP_FOLDING __m128i Load(Distance distance) {
  return _mm_set_epi64x(static_cast<int64_t>(distance.high), static_cast<int64_t>(distance.low));
}

/// A block times x^bits, reduced to 96 bits that are congruent modulo P.
ZVMP_FOLDING __m128i Move(__m128i block, __m128i distance) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, distance, 0x11), _mm_clmulepi64_si128(block, distance, 0x00));
}

/// The CRC of a message that ends in `block`: block times x^32, modulo P.
ZVMP_FOLDING uint32_t Reduce(__m128i block) {
  const __m128i powers = _mm_set_epi64x(static_cast<int64_t>(PowerOfX(64)), static_cast<int64_t>(PowerOfX(96)));
  const __m128i barrett =
      _mm_set_epi64x(static_cast<int64_t>(kFullPolynomial), static_cast<int64_t>(kBarrettQuotient));
  // The high half moves down by 96 bits and the low one up by 32; then the top 32 of those 96 bits move down by 64.
  __m128i sum = _mm_xor_si128(_mm_clmulepi64_si128(block, powers, 0x01), _mm_slli_si128(_mm_move_epi64(block), 4));
  sum = _mm_xor_si128(_mm_clmulepi64_si128(sum, powers, 0x11), _mm_move_epi64(sum));
  const __m128i quotient = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(sum, 32), barrett, 0x00), 32);
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_xor_si128(sum, _mm_clmulepi64_si128(quotient, barrett, 0x10))));
}

/// The CRC of a message whose bytes before `next` are folded into `sum`: the blocks that are left are folded in
/// one by one, then the tail.
ZVMP_FOLDING [[gnu::always_inline]] inline uint32_t FoldRest(__m128i sum, const uint8_t* next, const uint8_t* end) {
  const __m128i block = Load(kNextBlock);
  for (; end - next >= static_cast<ptrdiff_t>(kBlockSize); next += kBlockSize) {
    sum = _mm_xor_si128(Move(sum, block), LoadBlock(next));
  }
  if (const auto tail = static_cast<size_t>(end - next)) {
    // The last 16 bytes end in the tail; the sum moves up to make room for it, and what it pushes out moves on.
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kShifts[kBlockSize - tail]));
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kShifts[2 * kBlockSize - tail]));
    const __m128i rest = _mm_blendv_epi8(_mm_shuffle_epi8(sum, up), LoadBlock(end - kBlockSize), up);
    sum = _mm_xor_si128(Move(_mm_shuffle_epi8(sum, down), block), rest);
  }
  return Reduce(sum);
}

ZVMP_FOLDING uint32_t FoldingCrc32(ByteSpan bytes) {
  if (bytes.size() < kBlockSize) return TableCrc32(bytes);
  const uint8_t* next = bytes.data();
  const uint8_t* const end = next + bytes.size();
  const __m128i initial_value = _mm_set_epi32(static_cast<int>(kInitialValue), 0, 0, 0);

  __m128i sum;
  if (bytes.size() >= kLeastForLanes) {
    // Eight blocks at a time, each lane moved on by a stripe; at the end each moves on to the last block's place.
    __m128i lanes[kLanes];
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; ++i) lanes[i] = LoadBlock(next + i * kBlockSize);
    lanes[0] = _mm_xor_si128(lanes[0], initial_value);
    const __m128i stripe = Load(kNextStripe);
    for (next += kStripeSize; end - next >= static_cast<ptrdiff_t>(kStripeSize); next += kStripeSize) {
#pragma GCC unroll 8
      for (size_t i = 0; i < kLanes; ++i)
        lanes[i] = _mm_xor_si128(Move(lanes[i], stripe), LoadBlock(next + i * kBlockSize));
    }
    sum = lanes[kLanes - 1];
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes - 1; ++i) {
      sum = _mm_xor_si128(sum, Move(lanes[i], Load(kToLastLane[i])));
    }
  } else {
    sum = _mm_xor_si128(LoadBlock(next), initial_value);
    next += kBlockSize;
  }
  return FoldRest(sum, next, end);
}

// The same folding on 512-bit registers of four blocks each, where the processor multiplies all four at once and
// the system keeps those registers.
#define ZVMP_WIDE_FOLDING [[gnu::target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")]]

constexpr size_t kWideBlocks = 4;
constexpr size_t kWideSize = kWideBlocks * kBlockSize;
/// Four registers side by side keep the multiplier busy while each waits for its product.
constexpr size_t kWideLanes = 4;
constexpr size_t kWideStripeSize = kWideLanes * kWideSize;
/// The truth table of a ^ b ^ c, for VPTERNLOG.
constexpr int kXorOfThree = 0x96;

constexpr Distance kNextWide = 8 * kWideSize;
constexpr Distance kNextWideStripe = 8 * kWideStripeSize;
/// From each wide lane to the last.
constexpr auto kToLastWideLane = [] {
  std::array<Distance, kWideLanes - 1> distances;
  for (size_t i = 0; i < distances.size(); ++i)
    distances[i] = Distance(static_cast<unsigned>(8 * kWideSize * (kWideLanes - 1 - i)));
  return distances;
}();
/// From each block of a wide register to the last, in the register's order; the last stays, reduced to 96 bits.
constexpr auto kToLastBlock = [] {
  std::array<uint64_t, 2 * kWideBlocks> multipliers{};
  for (size_t i = 0; i < kWideBlocks; ++i) {
    const Distance distance(static_cast<unsigned>(8 * kBlockSize * (kWideBlocks - 1 - i)));
    multipliers[2 * i] = distance.low;
    multipliers[2 * i + 1] = distance.high;
  }
  return multipliers;
}();

// The masks of all four blocks, and all of a register's halves; the plain forms of the intrinsics that take them
// leave GCC 12 warning of an undefined value.
constexpr __mmask16 kEveryWord = 0xFFFF;
constexpr __mmask8 kEveryQuadword = 0xFF;

/// The block in each of the four places.
ZVMP_WIDE_FOLDING __m512i Repeat(__m128i block) { return _mm512_maskz_broadcast_i32x4(kEveryWord, block); }

ZVMP_WIDE_FOLDING __m512i LoadWide(const uint8_t* bytes) {
  const __m512i reverse = Repeat(_mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  return _mm512_shuffle_epi8(_mm512_loadu_si512(bytes), reverse);
}

ZVMP_WIDE_FOLDING __m512i LoadWide(Distance distance) { return Repeat(Load(distance)); }

/// Each block of `blocks` moved on by its own distance, plus `next`.
ZVMP_WIDE_FOLDING __m512i MoveWide(__m512i blocks, __m512i distances, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(blocks, distances, 0x11),
                                   _mm512_clmulepi64_epi128(blocks, distances, 0x00), next, kXorOfThree);
}

ZVMP_WIDE_FOLDING uint32_t WideFoldingCrc32(ByteSpan bytes) {
  if (bytes.size() < kWideSize) return FoldingCrc32(bytes);
  const uint8_t* next = bytes.data();
  const uint8_t* const end = next + bytes.size();
  const __m512i initial_value =
      _mm512_inserti32x4(_mm512_setzero_si512(), _mm_set_epi32(static_cast<int>(kInitialValue), 0, 0, 0), 0);

  __m512i sum;
  if (bytes.size() >= kWideStripeSize) {
    // Four registers at a time, each moved on by a stripe; at the end each moves on to the last one's place.
    __m512i lanes[kWideLanes];
#pragma GCC unroll 8
    for (size_t i = 0; i < kWideLanes; ++i) lanes[i] = LoadWide(next + i * kWideSize);
    lanes[0] = _mm512_xor_si512(lanes[0], initial_value);
    const __m512i stripe = LoadWide(kNextWideStripe);
    for (next += kWideStripeSize; end - next >= static_cast<ptrdiff_t>(kWideStripeSize); next += kWideStripeSize) {
#pragma GCC unroll 8
      for (size_t i = 0; i < kWideLanes; ++i) lanes[i] = MoveWide(lanes[i], stripe, LoadWide(next + i * kWideSize));
    }
    sum = lanes[kWideLanes - 1];
#pragma GCC unroll 8
    for (size_t i = 0; i < kWideLanes - 1; ++i) sum = MoveWide(lanes[i], LoadWide(kToLastWideLane[i]), sum);
  } else {
    sum = _mm512_xor_si512(LoadWide(next), initial_value);
    next += kWideSize;
  }
  const __m512i wide = LoadWide(kNextWide);
  for (; end - next >= static_cast<ptrdiff_t>(kWideSize); next += kWideSize)
    sum = MoveWide(sum, wide, LoadWide(next));

  // The four blocks of what is left in one register move on to the last one's place, and are added.
  const __m512i moved = MoveWide(sum, _mm512_loadu_si512(kToLastBlock.data()), _mm512_setzero_si512());
  const __m256i half = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(kEveryQuadword, moved, 0),
                                        _mm512_maskz_extracti64x4_epi64(kEveryQuadword, moved, 1));
  return FoldRest(_mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1)), next, end);
}

constexpr unsigned kFeatureLeaf = 1;
constexpr unsigned kExtendedFeatureLeaf = 7;

bool HasCarrylessMultiply() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (ecx & bit_SSE4_1);
}

[[gnu::target("xsave")]] uint64_t EnabledRegisterState() { return _xgetbv(0); }

/// The parts of the register state that the system saves on a switch, and so lets programs use (XCR0): the low 128
/// bits of the vector registers, the next 128, the mask registers, the top 256, and vector registers 16 to 31.
constexpr uint64_t kSseState = 1 << 1, kAvxState = 1 << 2, kMaskState = 1 << 5, kUpperZmmState = 1 << 6,
                   kHighZmmState = 1 << 7;

bool HasWideCarrylessMultiply() {
  constexpr uint64_t kWideRegisterState = kSseState | kAvxState | kMaskState | kUpperZmmState | kHighZmmState;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
  if ((EnabledRegisterState() & kWideRegisterState) != kWideRegisterState) return false;
  return __get_cpuid_count(kExtendedFeatureLeaf, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX512F) &&
         (ebx & bit_AVX512BW) && (ecx & bit_VPCLMULQDQ);
}

constexpr SiCrc32Method kMethods[] = {TableCrc32, FoldingCrc32, WideFoldingCrc32};
size_t CountRunnableMethods() {
  if (!HasCarrylessMultiply()) return 1;
  return HasWideCarrylessMultiply() ? 3 : 2;
}

#else

constexpr SiCrc32Method kMethods[] = {TableCrc32};
size_t CountRunnableMethods() { return 1; }

#endif

}  // namespace

std::span<const SiCrc32Method> RunnableSiCrc32Methods() {
  static const size_t count = CountRunnableMethods();
  return {kMethods, count};
}

uint32_t SiCrc32(ByteSpan bytes) {
  static const SiCrc32Method fastest = RunnableSiCrc32Methods().back();
  return fastest(bytes);
}

}  // namespace zvmp::si
