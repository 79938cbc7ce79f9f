// The plain types that every interface uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zvmp/result.h"

/// Marks the functions that the library and its modules export.
#define ZVMP_EXPORT extern "C" __attribute__((visibility("default")))

/// States a shared record's size on 32-bit targets. Elsewhere a record that holds pointers is larger, and size
/// arguments always mean `sizeof`.
#define ZVMP_ASSERT_SIZE_32(Record, size) static_assert(sizeof(void*) != 4 || sizeof(Record) == (size))

namespace zvmp {

/// Text is UTF-16. A path or a name holds at most this many characters, its terminator included.
inline constexpr uint32_t kMaxPath = 260;

/// A window of the host's. The library only hands it on to its modules.
using WindowHandle = void*;

/// Identifies an interface, a property or a format.
struct GUID {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4 = {};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

/// The GUID of a text such as "3E004A14-0B2B-4FBB-9666-03306B818C2B".
consteval GUID MakeGuid(const char (&text)[37]) {
  const auto hex = [&text](size_t first, size_t digits) {
    uint32_t value = 0;
    for (size_t i = first; i < first + digits; ++i) {
      value = value * 16 + static_cast<uint32_t>(text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
    }
    return value;
  };
  const auto byte = [&hex](size_t first) { return static_cast<uint8_t>(hex(first, 2)); };
  return {hex(0, 8),
          static_cast<uint16_t>(hex(9, 4)),
          static_cast<uint16_t>(hex(14, 4)),
          {byte(19), byte(21), byte(24), byte(26), byte(28), byte(30), byte(32), byte(34)}};
}

inline constexpr GUID GUID_NULL = {};

/// A date and time of day. With the date fields 0 it is a time span (a position, a duration), whose hour may
/// pass 23.
struct SYSTEMTIME {
  uint16_t year = 0;
  uint16_t month = 0;        ///< 1 to 12.
  uint16_t day_of_week = 0;  ///< 0 is Sunday.
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  friend constexpr bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};
static_assert(sizeof(SYSTEMTIME) == 16);

/// A point in time, in units of 100 ns since 1601-01-01. Two words pass it low word first.
using FILETIME = uint64_t;

/// A function with the context that it is to be called with: the value of every callback property.
template <typename Function>
struct Callback {
  Function* function = nullptr;
  void* context = nullptr;

  explicit operator bool() const { return function != nullptr; }
  friend bool operator==(const Callback&, const Callback&) = default;
};
ZVMP_ASSERT_SIZE_32(Callback<void()>, 8);

}  // namespace zvmp
