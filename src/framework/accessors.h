// The ways in which an interface operation hands something out.
#pragma once

#include <string_view>
#include <type_traits>

#include "zvmp/unknown.h"

namespace zvmp {

template <typename T>
HRESULT StoreOut(T* out, const std::type_identity_t<T>& value, HRESULT if_null = E_POINTER) {
  if (out == nullptr) return if_null;
  *out = value;
  return S_OK;
}

/// Hands out an object, or null, with a reference for the caller.
template <typename T>
HRESULT StoreObject(T** out, std::type_identity_t<ComPtr<T>> object, HRESULT if_null = E_POINTER) {
  if (out == nullptr) return if_null;
  *out = object.Detach();
  return S_OK;
}

/// The text getter of zvmp/unknown.h, for a text that the object has.
HRESULT StoreText(std::u16string_view text, char16_t* buffer, uint32_t* length);

}  // namespace zvmp
