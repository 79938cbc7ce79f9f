#include "player/record/ts_packet_cipher.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zvmp {
namespace {

using si::kTsPacketSize;

constexpr size_t kHeaderSize = 4;
constexpr size_t kPayloadSize = kTsPacketSize - kHeaderSize;
constexpr size_t kFirstCapacity = 100 * kCipherUnitSize;
constexpr size_t kLargestInput = INT_MAX / 2;

}  // namespace

std::optional<RecordingKey> RecordingKey::Draw() {
  RecordingKey key;
  return RAND_bytes(key.bytes.data(), sizeof key.bytes) == 1 ? std::optional(key) : std::nullopt;
}

RecordingKey::~RecordingKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

void CAesTsPacketCipher::FreeContext::operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }

CAesTsPacketCipher::CAesTsPacketCipher() : context_(EVP_CIPHER_CTX_new()) {
  carry_.reserve(kCipherUnitSize);
  Reserve(kFirstCapacity);
}

std::optional<CAesTsPacketCipher> CAesTsPacketCipher::Create(const RecordingKey& key) {
  CAesTsPacketCipher cipher;
  EVP_CIPHER_CTX* context = cipher.context_.get();
  if (context == nullptr ||
      EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.bytes.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
    return std::nullopt;
  }
  return cipher;
}

void CAesTsPacketCipher::Reserve(size_t size) {
  if (size <= packets_.size()) return;
  payloads_.resize(std::max(size, 2 * packets_.size()));
  packets_.resize(payloads_.size());
}

// Headers go straight to their places. Payloads are laid end to end, as one long call is what makes AES fast.
void CAesTsPacketCipher::Gather(ByteSpan packets, size_t& count) {
  uint8_t* header = packets_.data() + count * kTsPacketSize;
  uint8_t* payload = payloads_.data() + count * kPayloadSize;
  count += packets.size() / kTsPacketSize;
  for (; !packets.empty();
       packets = packets.subspan(kTsPacketSize), header += kTsPacketSize, payload += kPayloadSize) {
    std::memcpy(header, packets.data(), kHeaderSize);
    std::memcpy(payload, packets.data() + kHeaderSize, kPayloadSize);
  }
}

HRESULT CAesTsPacketCipher::Process(ByteSpan data, ByteSpan* out) {
  if (data.empty() || data.size() > kLargestInput || out == nullptr) return E_INVALIDARG;
  *out = {};
  Reserve(carry_.size() + data.size());

  size_t count = 0;
  if (!carry_.empty()) {
    const size_t taken = std::min(kCipherUnitSize - carry_.size(), data.size());
    Append(carry_, data.first(taken));
    data = data.subspan(taken);
    if (carry_.size() < kCipherUnitSize) return S_OK;
    Gather(carry_, count);
  }
  const ByteSpan rest = data.last(data.size() % kCipherUnitSize);
  Gather(data.first(data.size() - rest.size()), count);
  carry_.assign(rest.begin(), rest.end());

  uint8_t* const payloads = payloads_.data();
  uint8_t* const packets = packets_.data();
  auto size = static_cast<int>(count * kPayloadSize);
  if (EVP_EncryptUpdate(context_.get(), payloads, &size, payloads, size) != 1) return E_FAIL;
  for (size_t i = 0; i < count; ++i)
    std::memcpy(packets + i * kTsPacketSize + kHeaderSize, payloads + i * kPayloadSize, kPayloadSize);
  *out = {packets, count * kTsPacketSize};
  return S_OK;
}

}  // namespace zvmp
