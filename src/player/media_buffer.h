// Circular byte queues.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/bytes.h"
#include "tvcontrol/source_control.h"
#include "zvmp/com_object.h"

namespace zvmp {

/// For any number of producers and one consumer. Allocates nothing once it is made.
class CRingBuffer {
 public:
  explicit CRingBuffer(uint32_t capacity) : storage_(capacity) {}

  /// Both take all the bytes or, with E_FAIL, none.
  HRESULT Read(uint8_t* destination, uint32_t size);
  HRESULT Write(const uint8_t* source, uint32_t size);

  /// The next `maximum` bytes in place: fewer where the storage wraps, and none unless that many are held. They
  /// stay counted, and so safe from producers, until a call with `advance` consumes them.
  ByteSpan GetReadRegion(bool advance, uint32_t maximum);

  void Reset();
  uint32_t GetCount() const;

 private:
  void Consume(size_t size);

  mutable std::mutex mutex_;
  Bytes storage_;
  size_t start_ = 0;
  size_t count_ = 0;
  size_t lent_ = 0;  // What is left of the region handed out last.
};

/// The pipe from a control to the engine.
class CZvmpMediaBuffer final : public ComObject<IMediaByteBuffer> {
 public:
  /// 5000 transport packets.
  static constexpr uint32_t kPlayerCapacity = 940'000;

  explicit CZvmpMediaBuffer(uint32_t capacity) : ComExtension(u"CZvmpMediaBuffer Object Class"), ring_(capacity) {}

  HRESULT GetReadRegion(const uint8_t** data, uint32_t maximum, uint32_t* size) override;
  HRESULT Read(uint8_t* destination, uint32_t size) override;
  HRESULT Write(const uint8_t* source, uint32_t size) override;
  HRESULT Reset() override;
  HRESULT Block() override;
  HRESULT Unblock() override;
  uint32_t GetCount() override { return ring_.GetCount(); }

 private:
  CRingBuffer ring_;
  std::atomic<bool> blocked_ = false;
};

}  // namespace zvmp
