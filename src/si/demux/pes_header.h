// The PES packet header (ISO/IEC 13818-1, 2.4.3.6), as transport and program streams share it.
#pragma once

#include <optional>

#include "framework/bit_reader.h"

namespace zvmp::si {

constexpr uint32_t kStartCodePrefix = 0x000001;
/// The start code and PES_packet_length.
constexpr size_t kPesFixedHeaderSize = 6;
/// The two bits with which an MPEG-2 optional header begins.
constexpr uint32_t kPesOptionalHeaderMarker = 0b10;
/// 27 MHz to 90 kHz.
constexpr uint64_t kClockTicksPerBaseTick = 300;

enum StreamId : uint8_t {
  kProgramEndCode = 0xB9,  ///< The lowest start code of the system layer.
  kPackStartCode = 0xBA,
  kSystemHeaderStartCode = 0xBB,
  kProgramStreamMap = 0xBC,
  kPrivateStream1 = 0xBD,
  kPaddingStream = 0xBE,
  kPrivateStream2 = 0xBF,
  kEcmStream = 0xF0,
  kEmmStream = 0xF1,
  kDsmccStream = 0xF2,
  kH222TypeEStream = 0xF8,
  kProgramStreamDirectory = 0xFF,
};

/// A time stamp whose marker bits are wrong is absent.
struct PesOptionalHeader {
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
  std::optional<uint64_t> escr;
  bool priority = false;
  bool damaged = false;
};

bool HasOptionalPesHeader(uint8_t stream_id);

/// These read what follows PES_packet_length, up to the data; `in` fails when that is not all there.
PesOptionalHeader ReadPesOptionalHeader(BitReader& in);
PesOptionalHeader ReadMpeg1PacketHeader(BitReader& in);

/// Stores a time that is present and answers `flag`; else answers 0.
inline uint32_t StoreTime(std::optional<uint64_t> time, uint64_t& to, uint32_t flag) {
  to = time.value_or(0);
  return time ? flag : 0;
}

}  // namespace zvmp::si
