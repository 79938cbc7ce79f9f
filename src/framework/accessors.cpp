#include "framework/accessors.h"

#include "platform/text.h"

namespace zvmp {

HRESULT StoreText(std::u16string_view text, char16_t* buffer, uint32_t* length) {
  if (length == nullptr) return E_POINTER;
  const uint32_t room = *length;
  if (buffer != nullptr && room == 0) return S_FALSE;
  *length = static_cast<uint32_t>(text.size());
  if (buffer == nullptr) return S_OK;
  return CopyText(text, {buffer, room}) < text.size() ? S_FALSE : S_OK;
}

}  // namespace zvmp
