// Times, texts and codes in the forms that service information gives them.
#pragma once

#include <chrono>
#include <string>

#include "broadcast/bit_writer.h"

namespace zvmp::broadcast {

/// UTC in DVB and ATSC, local time in ISDB.
using Time = std::chrono::sys_seconds;
using Duration = std::chrono::seconds;

Time MakeTime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0);

/// Hours, minutes and seconds in BCD.
uint32_t BcdDuration(Duration duration);
/// The 40 bits of EN 300 468, annex C: a Modified Julian Date and the time of day in BCD.
uint64_t MjdBcdTime(Time time);

/// The leap seconds by which GPS time has been ahead of UTC since 2017.
constexpr uint8_t kGpsUtcOffset = 18;
uint32_t GpsSeconds(Time time, uint8_t gps_utc_offset = kGpsUtcOffset);

/// A text as it is sent. A string is taken byte for byte, which is right for ASCII in DVB and ISDB-Tb.
struct Text : Bytes {
  Text() = default;
  Text(Bytes coded) : Bytes(std::move(coded)) {}
  Text(const std::string& coded) : Bytes(coded.begin(), coded.end()) {}
  Text(const char* coded) : Text(std::string(coded)) {}
};

/// Any text in DVB's two-byte form.
Text DvbText(std::u16string_view text);
/// ASCII and hiragana in the Japanese 8-unit code.
Text AribText(std::u16string_view text);

/// An ATSC multiple_string_structure of one uncompressed string: in Latin-1 where that holds it, else in UTF-16.
Bytes AtscText(std::u16string_view text, std::string_view language = "eng");

}  // namespace zvmp::broadcast
