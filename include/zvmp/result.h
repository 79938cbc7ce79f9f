// Result codes.
#pragma once

#include <cstdint>

namespace zvmp {

/// What an interface operation answers: negative for a failure.
using HRESULT = int32_t;

constexpr HRESULT MakeResult(uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

inline constexpr HRESULT S_OK = 0;
/// A text was cut, there were fewer items than asked for, nothing was found, or it was already so.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_PENDING = MakeResult(0x8000000A);  ///< Not while a service plays.
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);  ///< A null argument, or a missing collaborator.
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005);  ///< Not in the object's present state.
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);   ///< Also: the caller's buffer is too small.
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeResult(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeResult(0x80070492);

/// What the engine module, the EPG parser and the service-guide receiver answer.
using ModuleResult = uint32_t;

inline constexpr ModuleResult ZVMP_OK = 0;
inline constexpr ModuleResult ZVMP_E_FAIL = 0x80000001;
inline constexpr ModuleResult ZVMP_E_INVALIDARG = 0x80000002;
inline constexpr ModuleResult ZVMP_E_UNSUPPORTED = 0x80000003;

}  // namespace zvmp
