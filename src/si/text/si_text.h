// Turns the names and texts of service information into UTF-16. The decoders keep no state between calls.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bytes.h"

namespace zvmp::si {

using TextBuffer = std::span<char16_t>;

/// Results below zero.
constexpr int kSiTextUnsupported = -1;  ///< A character table that is not decoded.
constexpr int kSiTextCut = -2;          ///< The buffer holds the start of the text, terminated.
constexpr int kSiTextReserved = -3;     ///< A character table that is not defined.
constexpr int kSiTextNoInput = -4;      ///< No bytes, or no room.

/// An ISO 639 or country code as descriptors carry it, the first letter highest: `SiLanguageCode("jpn")`.
constexpr uint32_t SiLanguageCode(const char (&letters)[4]) {
  return static_cast<uint32_t>(letters[0] << 16 | letters[1] << 8 | letters[2]);
}

/// Answers as the decoder that the language picks, whatever its case: ARIB for "jpn", ARIB Latin for "por", and for
/// any other DVB, or `kSiTextUnsupported` with `dvb_off`. Only the DVB decoder terminates, so clear `out` first.
int ConvertSiText(ByteSpan bytes, TextBuffer out, bool dvb_off, uint32_t language);

/// EN 300 468, annex A. Answers the units written, their terminator included, or one of the results above.
int DecodeDvbText(ByteSpan bytes, TextBuffer out);
/// The same for a text known to begin with the selector 0x14.
int DecodeDvbTwoByteText(ByteSpan bytes, TextBuffer out);

/// The 8-unit code of ARIB STD-B24, and its Latin form of ISDB-Tb. They answer the units written, write no
/// terminator and may fill the whole buffer. What cannot be shown is dropped.
int DecodeAribText(TextBuffer out, ByteSpan bytes);
int DecodeAribLatinText(TextBuffer out, ByteSpan bytes);

}  // namespace zvmp::si
