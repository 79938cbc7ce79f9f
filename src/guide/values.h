// Values on their way into and out of the guide's interfaces.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "framework/accessors.h"
#include "zvmp/com_object.h"
#include "zvmp/guide.h"

namespace zvmp {

/// A text that an object may not have, which differs from an empty one.
using OptionalText = std::optional<std::u16string>;

inline HRESULT StoreOptionalText(const OptionalText& text, char16_t* buffer, uint32_t* length) {
  return text ? StoreText(*text, buffer, length) : E_POINTER;
}

inline uint32_t LengthOf(std::u16string_view text) { return static_cast<uint32_t>(text.size()); }

/// Keeps a caller's text up to its terminator, or `length` characters of it.
inline HRESULT AssignText(OptionalText& field, const char16_t* text, uint32_t length = UINT32_MAX) {
  if (text == nullptr) return E_POINTER;
  uint32_t used = 0;
  while (used < length && text[used] != u'\0') ++used;
  return Guarded([&] {
    field.emplace(text, used);
    return S_OK;
  });
}

/// The body of a plain setter.
template <typename Field, typename Value>
HRESULT Assign(Field& field, const Value& value) {
  field = value;
  return S_OK;
}

/// Hands out a new `T`; `*out` is null when it cannot be made.
template <typename T, typename Interface, typename... Args>
HRESULT StoreNew(Interface** out, Args&&... args) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return Guarded([&] { return StoreObject(out, MakeObject<T>(std::forward<Args>(args)...)); });
}

/// An object as `Interface`. A standard's service has the shared operations more than once, and any of them will
/// do.
template <typename Interface, typename Object>
Interface& ViewAs(Object& object) {
  if constexpr (std::derived_from<Object, Interface>) {
    return object;
  } else if constexpr (std::derived_from<ITVService, Interface>) {
    return static_cast<ITVService&>(object);
  } else {
    return static_cast<ITSTVService&>(object);
  }
}

/// What a getter gives, or zero when it fails: `ValueOf(*service, &ITVService::GetNumber)`.
template <typename Object, typename Interface, typename T>
T ValueOf(Object& object, HRESULT (Interface::*getter)(T*)) {
  T value{};
  return Succeeded((ViewAs<Interface>(object).*getter)(&value)) ? value : T{};
}

/// The object that a getter gives, or null: `ObjectOf(*service, &ITVService::EnumPrograms)`.
template <typename Object, typename Interface, typename T>
ComPtr<T> ObjectOf(Object& object, HRESULT (Interface::*getter)(T**)) {
  return ComPtr<T>::Adopt(ValueOf(object, getter));
}

/// What a text getter gives, whatever its length; nothing when it fails.
template <typename Object, typename Interface>
OptionalText TextOf(Object& object, HRESULT (Interface::*getter)(char16_t*, uint32_t*)) {
  std::u16string text(kMaxPath, u'\0');
  for (;;) {
    auto length = static_cast<uint32_t>(text.size());
    if (Failed((ViewAs<Interface>(object).*getter)(text.data(), &length))) return std::nullopt;
    if (length < text.size()) return text.c_str();
    text.resize(size_t{length} + 1);
  }
}

}  // namespace zvmp
