// Source types: a broadcast standard in the low 28 bits, and how it is delivered in the top four.
#pragma once

#include <cstdint>

namespace zvmp {

inline constexpr uint32_t SOURCE_TYPE_ATSC = 0x10001;
inline constexpr uint32_t SOURCE_TYPE_ATSC_MH = 0x10002;
inline constexpr uint32_t SOURCE_TYPE_DVBT = 0x20001;
inline constexpr uint32_t SOURCE_TYPE_DVBH = 0x20040;
inline constexpr uint32_t SOURCE_TYPE_ISDBT = 0x40001;  ///< Full segment.
inline constexpr uint32_t SOURCE_TYPE_ISDBT_1SEG = 0x40002;
inline constexpr uint32_t SOURCE_TYPE_CTTB = 0x80002;
inline constexpr uint32_t SOURCE_TYPE_CMMB = 0x100001;
inline constexpr uint32_t SOURCE_TYPE_TDMB = 0x200001;
inline constexpr uint32_t SOURCE_TYPE_DAB = 0x400001;
inline constexpr uint32_t SOURCE_TYPE_DAB_PLUS = 0x400002;
inline constexpr uint32_t SOURCE_TYPE_GENERIC_TS = 0x1000001;
inline constexpr uint32_t SOURCE_TYPE_NETWORK = 0x1000002;  ///< A network stream or a local media file.

inline constexpr uint32_t SOURCE_DELIVERY_STORED = 0x10000000;
inline constexpr uint32_t SOURCE_DELIVERY_NETWORK = 0x20000000;
inline constexpr uint32_t SOURCE_DELIVERY_LIVE = 0x40000000;

/// One of the `SOURCE_TYPE_` values.
constexpr uint32_t SourceKindOf(uint32_t source_type) { return source_type & 0x0FFFFFFF; }
/// The same for related standards, such as ISDB-T and its one-segment form.
constexpr uint32_t SourceFamilyOf(uint32_t source_type) { return source_type & 0x0FFF0000; }
/// The `SOURCE_DELIVERY_` bits.
constexpr uint32_t SourceDeliveryOf(uint32_t source_type) { return source_type & 0xF0000000; }

}  // namespace zvmp
