/*
 * Moves a byte stream between threads through one fixed circular store, with a gate in front for
 * the engine's side. The ring keeps a start and a count, from which a write derives its end; every
 * access holds the mutex. A reader either copies bytes out or borrows them in place, and borrowed
 * bytes leave the count only when a later call consumes them. The outer buffer checks its gate
 * first and then forwards to the ring.
 */
#include "player/media_buffer.h"

#include <algorithm>

namespace zvmp {

HRESULT CRingBuffer::Read(uint8_t* destination, uint32_t size) {
  if (destination == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  if (size > count_) return E_FAIL;
  const size_t before_wrap = std::min<size_t>(size, storage_.size() - start_);
  std::copy_n(storage_.data() + start_, before_wrap, destination);
  std::copy_n(storage_.data(), size - before_wrap, destination + before_wrap);
  Consume(size);
  return S_OK;
}

HRESULT CRingBuffer::Write(const uint8_t* source, uint32_t size) {
  if (source == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  // Since `count_` is at most the capacity, the subtraction cannot wrap, as adding `size` to
  // `count_` might.
  if (size > storage_.size() - count_) return E_FAIL;
  // One subtraction is enough, as both terms are at most the capacity: with capacity 10, start 7
  // and count 5, 12 becomes 2.
  size_t end = start_ + count_;
  if (end >= storage_.size()) end -= storage_.size();
  const size_t before_wrap = std::min<size_t>(size, storage_.size() - end);
  std::copy_n(source, before_wrap, storage_.data() + end);
  std::copy_n(source + before_wrap, size - before_wrap, storage_.data());
  count_ += size;
  return S_OK;
}

ByteSpan CRingBuffer::GetReadRegion(bool advance, uint32_t maximum) {
  const std::lock_guard lock(mutex_);
  if (advance) Consume(lent_);
  if (maximum == 0 || count_ < maximum) return {};
  // With capacity 10, start 8, count 6 and `maximum` 4, this lends 2 bytes; the next advancing
  // call consumes them and lends 4 from the front.
  lent_ = std::min<size_t>(maximum, storage_.size() - start_);
  return {storage_.data() + start_, lent_};
}

void CRingBuffer::Reset() {
  const std::lock_guard lock(mutex_);
  start_ = count_ = lent_ = 0;
}

uint32_t CRingBuffer::GetCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(count_);
}

void CRingBuffer::Consume(size_t size) {
  start_ += size;
  if (start_ >= storage_.size()) start_ -= storage_.size();
  count_ -= size;
  // A plain read may take lent bytes too. After 5 lent and 3 read, 2 remain to consume; otherwise
  // the next advance would skip unread data.
  lent_ -= std::min(lent_, size);
}

HRESULT CZvmpMediaBuffer::GetReadRegion(const uint8_t** data, uint32_t maximum, uint32_t* size) {
  if (data == nullptr || size == nullptr) return E_POINTER;
  if (blocked_) return E_ACCESSDENIED;
  // Too few bytes is no failure here: the answer is S_OK with size 0.
  const ByteSpan region = ring_.GetReadRegion(true, maximum);
  *data = region.data();
  *size = static_cast<uint32_t>(region.size());
  return S_OK;
}

HRESULT CZvmpMediaBuffer::Read(uint8_t* destination, uint32_t size) {
  if (blocked_) return E_ACCESSDENIED;
  return Succeeded(ring_.Read(destination, size)) ? S_OK : E_FAIL;
}

HRESULT CZvmpMediaBuffer::Write(const uint8_t* source, uint32_t size) {
  if (blocked_) return E_ACCESSDENIED;
  return Succeeded(ring_.Write(source, size)) ? S_OK : E_FAIL;
}

HRESULT CZvmpMediaBuffer::Reset() {
  ring_.Reset();
  return S_OK;
}

HRESULT CZvmpMediaBuffer::Block() {
  // What the ring holds stays there, and `Reset` and `GetCount` work on.
  blocked_ = true;
  return S_OK;
}

HRESULT CZvmpMediaBuffer::Unblock() {
  blocked_ = false;
  return S_OK;
}

}  // namespace zvmp
