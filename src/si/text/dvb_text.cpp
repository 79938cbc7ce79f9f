// EN 300 468, annex A.
#include <utility>

#include "framework/bit_reader.h"
#include "si/text/character_tables.h"
#include "si/text/si_text.h"
#include "si/text/text_writer.h"

namespace zvmp::si {
namespace {

// Figure A.1. It is close to ISO/IEC 6937, but has the euro sign among other things.
// clang-format off
constexpr UpperHalf kDefaultTable = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AC, 0x00A5, 0,      0x00A7,
    0x00A4, 0x2018, 0x201C, 0x00AB, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7,
    0x00F7, 0x2019, 0x201D, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0,      0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,
    0x0308, 0,      0x030A, 0x0327, 0,      0x030B, 0x0328, 0x030C,
    0x2015, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x00AC, 0x00A6,
    0,      0,      0,      0,      0x215B, 0x215C, 0x215D, 0x215E,
    0x2126, 0x00C6, 0x0110, 0x00AA, 0x0126, 0,      0x0132, 0x013F,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149,
    0x0138, 0x00E6, 0x0111, 0x00F0, 0x0127, 0x0131, 0x0133, 0x0140,
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x00AD,
};
// clang-format on

// Table A.3.
constexpr uint8_t kSelectDefault = 0x00;
constexpr uint8_t kSelectLastShortForm = 0x0B;  // From 0x01 to here a selector is its ISO/IEC 8859 part less 4.
constexpr uint8_t kSelectNumberedPart = 0x10;
constexpr uint8_t kSelectTwoByte = 0x14;
constexpr uint8_t kFirstTextByte = 0x20;
constexpr size_t kShortFormPartOffset = 4;

// Tables A.1 and A.2.
constexpr uint8_t kNewLine = 0x8A;
constexpr char16_t kTwoByteControlPage = 0xE000;

bool IsControlCode(unsigned code) { return code >= kFirstControlCode && code < kUpperHalfStart; }
bool IsCombiningMark(char16_t unit) { return unit >= u'\u0300' && unit <= u'\u036F'; }
bool IsIso8859Part(size_t part) { return kIso8859[part][0] != 0; }

// The broadcast sends an accent before its letter; Unicode has one character for both, or the accent after it.
void PutAccented(TextWriter& text, char16_t mark, char16_t letter) {
  if (const char16_t composed = kCompositions.Compose(mark, letter)) return text.Put(composed);
  text.Put(letter);
  if (letter >= u' ') text.Put(mark);
}

// The default table sends an accent before its letter. The ISO/IEC 8859 parts have no combining marks, which
// scripts/make-character-tables checks, so their loop need not look for one.
enum class Accents { kNone, kBeforeLetters };

template <Accents kAccents>
int DecodeOneByteText(ByteSpan bytes, const ByteTable& table, TextBuffer out) {
  TextWriter text(out);
  [[maybe_unused]] char16_t mark = 0;
  for (const uint8_t byte : bytes) {
    const char16_t unit = table[byte];
    // A control code or an undefined position: nothing, but for the line break. A zero byte is kept.
    if (unit == 0 && byte != 0) {
      if (byte == kNewLine) {
        text.NewLine();
        mark = 0;
      }
      continue;
    }
    if constexpr (kAccents == Accents::kBeforeLetters) {
      if (IsCombiningMark(unit)) {
        mark = unit;
        continue;
      }
      if (mark != 0) {
        PutAccented(text, std::exchange(mark, 0), unit);
        continue;
      }
    }
    text.Put(unit);
  }
  return text.Terminate();
}

int DecodeDefaultText(ByteSpan bytes, TextBuffer out) {
  static constexpr ByteTable kDefaultBytes = MakeByteTable(kDefaultTable);
  return DecodeOneByteText<Accents::kBeforeLetters>(bytes, kDefaultBytes, out);
}

int DecodeIso8859Text(ByteSpan bytes, size_t part, TextBuffer out) {
  return DecodeOneByteText<Accents::kNone>(bytes, kIso8859Bytes[part], out);
}

int DecodeNumberedPart(ByteSpan bytes, TextBuffer out) {
  BitReader in(bytes);
  const uint8_t high_byte = in.Skip(8).U8();
  const uint8_t part = in.U8();
  if (in.AtEnd() || high_byte != 0) return kSiTextReserved;
  if (part >= kIso8859PartLimit) return DecodeDefaultText(in.RestSpan(), out);
  return IsIso8859Part(part) ? DecodeIso8859Text(in.RestSpan(), part, out) : kSiTextReserved;
}

}  // namespace

int DecodeDvbText(ByteSpan bytes, TextBuffer out) {
  if (bytes.empty() || bytes[0] >= kFirstTextByte) return DecodeDefaultText(bytes, out);
  const uint8_t selector = bytes[0];
  if (selector == kSelectDefault) return DecodeDefaultText(bytes.subspan(1), out);
  if (selector <= kSelectLastShortForm) {
    const size_t part = selector + kShortFormPartOffset;
    return IsIso8859Part(part) ? DecodeIso8859Text(bytes.subspan(1), part, out) : kSiTextUnsupported;
  }
  if (selector < kSelectNumberedPart) return kSiTextReserved;
  if (selector == kSelectNumberedPart) return DecodeNumberedPart(bytes, out);
  return selector == kSelectTwoByte ? DecodeDvbTwoByteText(bytes, out) : kSiTextUnsupported;
}

int DecodeDvbTwoByteText(ByteSpan bytes, TextBuffer out) {
  TextWriter text(out);
  BitReader in(bytes);
  for (in.Skip(8); in.BytesLeft() >= sizeof(char16_t);) {
    const char16_t unit = in.U16();
    const unsigned control_code = unit ^ kTwoByteControlPage;
    if (control_code == kNewLine) text.NewLine();
    if (!IsControlCode(control_code)) text.Put(unit);
  }
  return text.Terminate();
}

}  // namespace zvmp::si
