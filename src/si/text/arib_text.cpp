// The 8-unit code of ARIB STD-B24 (volume 1, division 2, chapter 7), and its Latin form of ABNT NBR 15606-1.
#include <array>
#include <optional>
#include <string_view>

#include "framework/bit_reader.h"
#include "si/text/character_tables.h"
#include "si/text/si_text.h"
#include "si/text/text_writer.h"

namespace zvmp::si {
namespace {

enum class CodeSet {
  kKanji,  // With the additional symbols.
  kAlphanumeric,
  kHiragana,
  kKatakana,
  kLatinAlphanumeric,
  kLatinExtension,
  kLatinSpecial,
  kDroppedOneByte,
  kDroppedTwoByte,
};

enum Buffer : uint8_t { kG0, kG1, kG2, kG3, kBufferCount };

enum ControlCode : uint8_t {
  kAPR = 0x0D,
  kLS1 = 0x0E,
  kLS0 = 0x0F,
  kPAPF = 0x16,
  kSS2 = 0x19,
  kESC = 0x1B,
  kAPS = 0x1C,
  kSS3 = 0x1D,
  kSP = 0x20,
  kDEL = 0x7F,
  kSZX = 0x8B,
  kCOL = 0x90,
  kFLC = 0x91,
  kCDC = 0x92,
  kPOL = 0x93,
  kWMM = 0x94,
  kHLC = 0x97,
  kRPC = 0x98,
  kCSI = 0x9B,
  kTIME = 0x9D,
};

// What may follow ESC.
enum Escape : uint8_t {
  kTwoByteSet = 0x24,
  kDesignateG0 = 0x28,
  kDesignateG3 = 0x2B,
  kLS2 = 0x6E,
  kLS3 = 0x6F,
  kLS3R = 0x7C,
  kLS2R = 0x7D,
  kLS1R = 0x7E,
};

constexpr uint8_t kRightHalf = 0x80;
constexpr uint8_t kFirstGraphic = 0x21;
constexpr uint8_t kFirstCsiFinal = 0x40;
constexpr uint8_t kLastCsiFinal = 0x6F;

bool IsGraphic(unsigned code) { return code >= kFirstGraphic && code < kDEL; }
bool IsDesignation(unsigned byte) { return byte >= kDesignateG0 && byte <= kDesignateG3; }

CodeSet MapAribFinalByte(uint8_t final_byte) {
  // The mosaic, proportional and JIS X 0201 sets.
  constexpr std::string_view kNotShown = "2345678I";
  switch (final_byte) {
    case 'J': return CodeSet::kAlphanumeric;
    case '0': return CodeSet::kHiragana;
    case '1': return CodeSet::kKatakana;
    default:
      return kNotShown.find(static_cast<char>(final_byte)) != kNotShown.npos ? CodeSet::kDroppedOneByte
                                                                             : CodeSet::kKanji;
  }
}

CodeSet MapLatinFinalByte(uint8_t final_byte) {
  switch (final_byte) {
    case 'J': return CodeSet::kLatinAlphanumeric;
    case 'L': return CodeSet::kLatinSpecial;
    default: return CodeSet::kLatinExtension;
  }
}

struct Variant {
  std::array<CodeSet, kBufferCount> initial_sets;
  CodeSet (*map_final_byte)(uint8_t);
};

constexpr Variant kJapanese{{CodeSet::kKanji, CodeSet::kAlphanumeric, CodeSet::kHiragana, CodeSet::kKatakana},
                            MapAribFinalByte};
constexpr Variant kLatin{
    {CodeSet::kLatinAlphanumeric, CodeSet::kLatinAlphanumeric, CodeSet::kLatinExtension, CodeSet::kLatinSpecial},
    MapLatinFinalByte};

char16_t JisToUnicode(uint8_t row, uint8_t cell, uint8_t offset) {
  if (!IsGraphic(row - offset) || !IsGraphic(cell - offset)) return 0;
  return kAribTwoByteSet[row - offset - kFirstGraphic][cell - offset - kFirstGraphic];
}

// The character of `code` in a run of them that begins at `first`.
char16_t FromRun(uint8_t code, uint8_t first, std::u16string_view run) {
  return code >= first && size_t{code} - first < run.size() ? run[code - first] : 0;
}

// A kana set follows Unicode's order from `first` to `last`, and ends in punctuation.
char16_t Kana(uint8_t code, char16_t first, char16_t last, std::u16string_view punctuation) {
  if (!IsGraphic(code)) return 0;
  const auto kana = static_cast<char16_t>(first + code - kFirstGraphic);
  return kana <= last ? kana : FromRun(code, static_cast<uint8_t>(kDEL - punctuation.size()), punctuation);
}

char16_t LatinSpecial(uint8_t code) {
  return FromRun(code, 0x21, u"♪") | FromRun(code, 0x30, u"¤¦¨´¸¼½¾") | FromRun(code, 0x40, u"…█‘’“”•™⅛⅜⅝⅞");
}

class AribDecoder {
 public:
  AribDecoder(const Variant& variant, ByteSpan bytes, TextBuffer out)
      : variant_(variant), sets_(variant.initial_sets), in_(bytes), text_(out) {}

  int Decode() {
    while (!in_.AtEnd() && !text_.Full()) {
      const uint8_t byte = in_.U8();
      if (byte % kRightHalf < kSP) {
        Control(byte);
      } else if (byte >= kRightHalf) {
        text_.PutIfAny(Character(sets_[right_], byte));
      } else {
        text_.PutIfAny(IsGraphic(byte) ? Character(sets_[single_shift_.value_or(left_)], byte) : byte);
        single_shift_.reset();
      }
    }
    return text_.Count();
  }

 private:
  // Reads the second byte of a character that has one.
  char16_t Character(CodeSet set, uint8_t byte) {
    constexpr size_t kLatin9 = 15;
    const uint8_t half = byte & kRightHalf;
    const uint8_t code = byte % kRightHalf;
    switch (set) {
      case CodeSet::kKanji: return JisToUnicode(byte, in_.U8(), half);
      case CodeSet::kAlphanumeric: return IsGraphic(code) ? code : 0;
      case CodeSet::kHiragana: return Kana(code, u'ぁ', u'ん', u"ゝゞー。「」、・");
      case CodeSet::kKatakana: return Kana(code, u'ァ', u'ヶ', u"ヽヾー。「」、・");
      case CodeSet::kLatinAlphanumeric: return code;
      case CodeSet::kLatinExtension: return IsGraphic(code) ? kIso8859[kLatin9][code - kSP] : 0;
      case CodeSet::kLatinSpecial: return half == kRightHalf ? 0 : LatinSpecial(code);
      case CodeSet::kDroppedTwoByte: in_.SkipBytes(1); break;
      case CodeSet::kDroppedOneByte: break;
    }
    return 0;
  }

  // Size, colour and position mean nothing in a name, but their parameters must not be read as text.
  void Control(uint8_t code) {
    switch (code) {
      case kAPR: text_.NewLine(); break;
      case kLS0: left_ = kG0; break;
      case kLS1: left_ = kG1; break;
      case kSS2: single_shift_ = kG2; break;
      case kSS3: single_shift_ = kG3; break;
      case kESC: EscapeSequence(); break;
      case kPAPF:
      case kSZX:
      case kFLC:
      case kPOL:
      case kWMM:
      case kHLC:
      case kRPC: in_.SkipBytes(1); break;
      case kCOL:
      case kCDC: in_.SkipBytes(in_.Peek(8) == kSP ? 2 : 1); break;
      case kAPS:
      case kTIME: in_.SkipBytes(2); break;
      case kCSI: SkipControlSequence(); break;
      default: break;
    }
  }

  void SkipControlSequence() {
    while (!in_.AtEnd()) {
      const uint8_t byte = in_.U8();
      if (byte >= kFirstCsiFinal && byte <= kLastCsiFinal) return;
    }
  }

  void EscapeSequence() {
    const uint32_t next = in_.Peek(8);
    if (next == kTwoByteSet || IsDesignation(next)) return Designate();
    switch (next) {
      case kLS2: left_ = kG2; break;
      case kLS3: left_ = kG3; break;
      case kLS1R: right_ = kG1; break;
      case kLS2R: right_ = kG2; break;
      case kLS3R: right_ = kG3; break;
      default: return;  // No sequence: the byte is ordinary input.
    }
    in_.SkipBytes(1);
  }

  // ESC [0x24] [0x28 to 0x2B] [0x20] F. The space marks a set of downloaded patterns (DRCS).
  void Designate() {
    const bool two_byte = Accept(kTwoByteSet);
    const bool names_buffer = IsDesignation(in_.Peek(8));
    CodeSet& set = sets_[names_buffer ? in_.U8() - kDesignateG0 : kG0];
    const bool downloaded = names_buffer && Accept(kSP);
    set = variant_.map_final_byte(in_.U8());
    if (downloaded) set = two_byte ? CodeSet::kDroppedTwoByte : CodeSet::kDroppedOneByte;
  }

  bool Accept(uint8_t byte) { return in_.Peek(8) == byte && in_.SkipBytes(1).Ok(); }

  const Variant& variant_;
  std::array<CodeSet, kBufferCount> sets_;
  Buffer left_ = kG0;
  Buffer right_ = kG2;
  std::optional<Buffer> single_shift_;
  BitReader in_;
  TextWriter text_;
};

}  // namespace

int DecodeAribText(TextBuffer out, ByteSpan bytes) { return AribDecoder(kJapanese, bytes, out).Decode(); }

int DecodeAribLatinText(TextBuffer out, ByteSpan bytes) { return AribDecoder(kLatin, bytes, out).Decode(); }

}  // namespace zvmp::si
