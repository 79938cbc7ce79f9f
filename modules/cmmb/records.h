// The record format that these modules read in place of the CMMB multiplex. See docs/cmmb.md.
#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/text.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp::cmmb {

enum RecordKind : uint8_t { kMultiplex = 'M', kService = 'S', kGuide = 'G', kAlerts = 'E', kFrame = 'F' };

/// Big-endian. After an overrun it gives zeros, and is no longer `Ok`.
class Reader {
 public:
  explicit Reader(ByteSpan bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  ByteSpan Rest() const { return bytes_; }
  ByteSpan Span(size_t size) {
    ok_ = ok_ && size <= bytes_.size();
    if (!ok_) return {};
    const ByteSpan taken = bytes_.first(size);
    bytes_ = bytes_.subspan(size);
    return taken;
  }
  uint32_t Number(size_t size) {
    uint32_t number = 0;
    for (const uint8_t byte : Span(size)) number = number << 8 | byte;
    return number;
  }
  std::u16string Text() { return ToUtf16(AsText(Span(Number(2)))); }
  CmmbTime Time() { return {Number(2), Number(1), Number(1), Number(1), Number(1), Number(1)}; }

 private:
  ByteSpan bytes_;
  bool ok_ = true;
};

inline void AppendNumber(Bytes& to, size_t size, uint32_t number) {
  while (size-- > 0) to.push_back(static_cast<uint8_t>(number >> 8 * size));
}

struct Record {
  uint32_t kind = 0;
  ByteSpan body;
};

/// Takes a whole record off the front of `bytes`.
inline std::optional<Record> TakeRecord(ByteSpan& bytes) {
  Reader in(bytes);
  const Record record = {in.Number(1), in.Span(in.Number(4))};
  if (!in.Ok()) return std::nullopt;
  bytes = in.Rest();
  return record;
}

inline void AppendRecord(Bytes& to, const Record& record) {
  AppendNumber(to, 1, record.kind);
  AppendNumber(to, 4, static_cast<uint32_t>(record.body.size()));
  Append(to, record.body);
}

template <typename T>
HRESULT Give(T* out, std::type_identity_t<T> value) {
  if (out == nullptr) return E_POINTER;
  *out = std::move(value);
  return S_OK;
}

}  // namespace zvmp::cmmb
