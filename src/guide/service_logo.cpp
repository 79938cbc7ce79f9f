/*
 * Holds a logo's format and bytes behind one mutex and reads other logos through their interface
 * alone. `CopyFrom` and `Compare` first read the other logo into a local `Content` and lock only
 * afterwards. The mutex is not recursive, so this order is what lets a logo be compared with
 * itself, and two logos with each other from two threads, without a deadlock.
 */
#include "guide/service_logo.h"

#include "guide/values.h"

namespace zvmp {

CServiceLogo::CServiceLogo(uint32_t format, Bytes data)
    : ComExtension(u"Zelvan CServiceLogo Class"), content_{format, std::move(data)} {}

HRESULT CServiceLogo::GetFormat(uint32_t* out) {
  const std::lock_guard lock(mutex_);
  return StoreOut(out, content_.format);
}

HRESULT CServiceLogo::GetSize(uint32_t* out) {
  const std::lock_guard lock(mutex_);
  return StoreOut(out, static_cast<uint32_t>(content_.data.size()));
}

HRESULT CServiceLogo::GetData(void* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  // The needed size is stored before the check, so a caller with too little room learns it: room
  // for 100 and a logo of 300 bytes gives E_OUTOFMEMORY, 300 in `*size` and an untouched buffer.
  const uint32_t room = std::exchange(*size, static_cast<uint32_t>(content_.data.size()));
  if (room < *size) return E_OUTOFMEMORY;
  std::ranges::copy(content_.data, static_cast<uint8_t*>(buffer));
  return S_OK;
}

HRESULT CServiceLogo::SetFormat(uint32_t format) {
  const std::lock_guard lock(mutex_);
  return Assign(content_.format, format);
}

HRESULT CServiceLogo::SetData(const void* data, uint32_t size) {
  if (data == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  return Guarded([&] { return Assign(content_.data, ToBytes({static_cast<const uint8_t*>(data), size})); });
}

HRESULT CServiceLogo::CopyFrom(IServiceLogo* source) {
  if (source == nullptr) return E_POINTER;
  Content content;
  const HRESULT result = Read(*source, content);
  const std::lock_guard lock(mutex_);
  // A read that fails leaves the present logo as it was.
  if (Succeeded(result)) content_ = std::move(content);
  return result;
}

HRESULT CServiceLogo::Compare(IServiceLogo* other) {
  if (other == nullptr) return E_POINTER;
  Content content;
  // A logo that cannot be read counts as different, not as an error.
  if (Failed(Read(*other, content))) return S_FALSE;
  const std::lock_guard lock(mutex_);
  return !content.data.empty() && content == content_ ? S_OK : S_FALSE;
}

HRESULT CServiceLogo::Read(IServiceLogo& logo, Content& content) {
  return Guarded([&] {
    content.format = ValueOf(logo, &IServiceLogo::GetFormat);
    uint32_t size = ValueOf(logo, &IServiceLogo::GetSize);
    // Without this, `data()` of an empty vector may be null, which `GetData` of this class
    // refuses.
    if (size == 0) return S_OK;
    content.data.resize(size);
    const HRESULT result = logo.GetData(content.data.data(), &size);
    // The logo may change between the two calls. If it shrank from 300 to 200 bytes, the vector is
    // cut to 200; if it grew, the read fails and both callers drop the content.
    content.data.resize(size);
    return result;
  });
}

}  // namespace zvmp
