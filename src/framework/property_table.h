// Values that an object gets and sets by GUID.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "zvmp/types.h"

namespace zvmp {

/// A caller's value, which need not be aligned; nothing unless it is there and has exactly the size of a `T`.
template <typename T>
std::optional<T> ReadValue(const void* data, uint32_t size) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (data == nullptr || size != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

/// Puts a value into a caller's buffer, which need not be aligned; E_INVALIDARG unless it has room for a `T`.
template <typename T>
HRESULT WriteValue(const T& value, void* buffer, uint32_t size) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (buffer == nullptr || size < sizeof(T)) return E_INVALIDARG;
  std::memcpy(buffer, &value, sizeof value);
  return S_OK;
}

/// One row of an owner's table:
///
///   static constexpr Property<Device> kProperties[] = {
///       Property<Device>::Of<uint32_t, &Device::GetScanMode, &Device::SetScanMode>(DEVPROP_ScanMode),
///       Property<Device>::Field<&Device::on_scan_>(DEVPROP_ScanCallback),
///   };
template <typename Owner>
struct Property {
  GUID id;
  uint32_t size = 0;
  HRESULT (*get)(Owner&, void* out) = nullptr;
  HRESULT (*set)(Owner&, const void* data) = nullptr;

  /// Through `HRESULT Get(T*)` and `HRESULT Set(T)`; either may be `nullptr`. The caller's buffer changes on
  /// S_OK only: S_FALSE says that there is no value.
  template <typename T, auto kGet, auto kSet = nullptr>
  static constexpr Property Of(const GUID& id) {
    Property row = {id, sizeof(T)};
    if constexpr (!std::is_null_pointer_v<decltype(kGet)>) {
      row.get = [](Owner& owner, void* out) {
        T value{};
        const HRESULT result = (owner.*kGet)(&value);
        if (result == S_OK) std::memcpy(out, &value, sizeof value);
        return result;
      };
    }
    if constexpr (!std::is_null_pointer_v<decltype(kSet)>) {
      row.set = [](Owner& owner, const void* data) { return (owner.*kSet)(*ReadValue<T>(data, sizeof(T))); };
    }
    return row;
  }

  /// A `Shared` member that is simply kept.
  template <auto kMember>
  static constexpr Property Field(const GUID& id) {
    using T = decltype((std::declval<Owner&>().*kMember).Get());
    const auto get = [](Owner& owner, void* out) {
      const T value = (owner.*kMember).Get();
      std::memcpy(out, &value, sizeof value);
      return S_OK;
    };
    const auto set = [](Owner& owner, const void* data) {
      (owner.*kMember).Set(*ReadValue<T>(data, sizeof(T)));
      return S_OK;
    };
    return {id, sizeof(T), get, set};
  }
};

/// Which buffer sizes an operation takes, and what it answers to the others. Owners differ in both.
struct SizeRule {
  enum Fit { kExactly, kAtLeast };

  Fit fit;
  HRESULT otherwise;

  bool Accepts(uint32_t given, uint32_t needed) const {
    return fit == kExactly ? given == needed : given >= needed;
  }
};

/// Both answer nothing when the table has no such getter or setter, so that the owner can ask its base or give its
/// own answer. The caller has checked the pointers. A get that answers S_OK sets `*size` to the property's.
template <typename Owner, size_t kRows>
std::optional<HRESULT> GetTableProperty(const Property<Owner> (&table)[kRows], Owner& owner, const GUID& id,
                                        void* out, uint32_t* size, SizeRule rule) {
  const auto* row = std::ranges::find(table, id, &Property<Owner>::id);
  if (row == std::end(table) || row->get == nullptr) return std::nullopt;
  if (!rule.Accepts(*size, row->size)) return rule.otherwise;
  const HRESULT result = row->get(owner, out);
  if (result == S_OK) *size = row->size;
  return result;
}

template <typename Owner, size_t kRows>
std::optional<HRESULT> SetTableProperty(const Property<Owner> (&table)[kRows], Owner& owner, const GUID& id,
                                        const void* data, uint32_t size, SizeRule rule) {
  const auto* row = std::ranges::find(table, id, &Property<Owner>::id);
  if (row == std::end(table) || row->set == nullptr) return std::nullopt;
  return rule.Accepts(size, row->size) ? row->set(owner, data) : rule.otherwise;
}

}  // namespace zvmp
