#include "broadcast/values.h"

#include <algorithm>
#include <stdexcept>

namespace zvmp::broadcast {
namespace {

using namespace std::chrono;

uint32_t Bcd(int64_t value) { return static_cast<uint32_t>(value / 10 << 4 | value % 10); }

Bytes Units(std::u16string_view text, unsigned bits) {
  BitWriter out;
  for (const char16_t unit : text) out.Bits(bits, unit);
  return out.Take();
}

}  // namespace

Time MakeTime(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
}

uint32_t BcdDuration(Duration duration) {
  if (duration >= 100h) throw std::length_error("a duration has two digits for its hours");
  return Bcd(duration / 1h) << 16 | Bcd(duration % 1h / 1min) << 8 | Bcd(duration % 1min / 1s);
}

uint64_t MjdBcdTime(Time time) {
  constexpr sys_days kMjdEpoch = 1858y / November / 17;
  const sys_days day = floor<days>(time);
  return uint64_t{static_cast<uint16_t>((day - kMjdEpoch).count())} << 24 | BcdDuration(time - day);
}

uint32_t GpsSeconds(Time time, uint8_t gps_utc_offset) {
  constexpr sys_days kGpsEpoch = 1980y / January / 6;
  return static_cast<uint32_t>((time - kGpsEpoch).count() + gps_utc_offset);
}

Text DvbText(std::u16string_view text) {
  constexpr uint8_t kSelectTwoByte = 0x14;
  return Join({{kSelectTwoByte}, Units(text, 16)});
}

Text AribText(std::u16string_view text) {
  // After LS1 the left half is alphanumeric; the right half is hiragana from the start.
  constexpr uint8_t kLockingShift1 = 0x0E;
  constexpr uint8_t kFirstHiragana = 0xA1;
  BitWriter out;
  out.U8(kLockingShift1);
  for (const char16_t unit : text) {
    if (unit >= u'ぁ' && unit <= u'ん') {
      out.U8(kFirstHiragana + unit - u'ぁ');
    } else {
      out.Flag(false).Bits(7, unit);
    }
  }
  return out.Take();
}

Bytes AtscText(std::u16string_view text, std::string_view language) {
  constexpr uint8_t kUncompressed = 0;
  constexpr uint8_t kModeLatin1 = 0x00;
  constexpr uint8_t kModeUtf16 = 0x3F;
  constexpr size_t kSegmentSize = 254;
  const bool latin_1 = std::ranges::all_of(text, [](char16_t unit) { return unit <= 0xFF; });
  const Bytes coded = Units(text, latin_1 ? 8 : 16);
  BitWriter out;
  out.U8(1).Append(language).U8((coded.size() + kSegmentSize - 1) / kSegmentSize);
  for (size_t at = 0; at < coded.size(); at += kSegmentSize) {
    out.U8(kUncompressed).U8(latin_1 ? kModeLatin1 : kModeUtf16);
    out.Sized(8, ByteSpan(coded).subspan(at, std::min(kSegmentSize, coded.size() - at)));
  }
  return out.Take();
}

}  // namespace zvmp::broadcast
