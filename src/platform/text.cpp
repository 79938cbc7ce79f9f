#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace zvmp {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
// RFC 3629, section 3: the forms by their number of continuation bytes.
struct Utf8Form {
  uint8_t lead_mask;
  uint8_t lead_bits;
  char32_t first;
};
constexpr Utf8Form kUtf8Forms[] = {{0x80, 0x00, 0}, {0xE0, 0xC0, 0x80}, {0xF0, 0xE0, 0x800}, {0xF8, 0xF0, 0x10000}};

char32_t TakeUtf8(std::string_view& text) {
  const auto lead = static_cast<uint8_t>(text.front());
  text.remove_prefix(1);
  const auto* form =
      std::ranges::find_if(kUtf8Forms, [lead](const Utf8Form& f) { return (lead & f.lead_mask) == f.lead_bits; });
  if (form == std::end(kUtf8Forms)) return kReplacement;
  char32_t c = lead & ~form->lead_mask;
  for (auto left = form - kUtf8Forms; left > 0; --left) {
    if (text.empty() || (text.front() & 0xC0) != 0x80) return kReplacement;
    c = c << 6 | (text.front() & 0x3F);
    text.remove_prefix(1);
  }
  return c < form->first || c > kLastCodePoint || IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c;
}

char32_t TakeUtf16(std::u16string_view& text) {
  const char32_t first = text.front();
  text.remove_prefix(1);
  if (!IsHighSurrogate(first)) return IsLowSurrogate(first) ? kReplacement : first;
  if (text.empty() || !IsLowSurrogate(text.front())) return kReplacement;
  const char32_t second = text.front();
  text.remove_prefix(1);
  return kFirstSupplementary + ((first - kHighSurrogates) << kSurrogateBits) + (second - kLowSurrogates);
}

const char* IconvName(CodePage page) {
  switch (page) {
    case CodePage::kMacRoman: return "MACINTOSH";
    case CodePage::kSimplifiedChinese: return "CP936";
    case CodePage::kTraditionalChinese: return "CP950";
    case CodePage::kSystem:
    case CodePage::kUtf8: return "UTF-8";
  }
  return "unknown";
}

/// `skip` takes a character that cannot be converted off the input.
template <typename Skip>
std::optional<std::string> Convert(const char* from, const char* to, std::string_view input,
                                   std::string_view replacement, Skip skip) {
  constexpr size_t kMostBytesPerByte = 3;
  std::string output(input.size() * kMostBytesPerByte, '\0');
  char* out = output.data();
  size_t room = output.size();

  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  while (!input.empty()) {
    char* in = const_cast<char*>(input.data());
    size_t left = input.size();
    iconv(converter, &in, &left, &out, &room);
    input = {in, left};
    if (input.empty() || room < replacement.size()) break;
    skip(input);
    out += replacement.copy(out, room);
    room -= replacement.size();
  }
  iconv_close(converter);
  output.resize(output.size() - room);
  return output;
}

template <typename Char>
constexpr Char ToLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
size_t CopyTerminated(std::basic_string_view<Char> text, std::span<Char> buffer) {
  if (buffer.empty()) return 0;
  const size_t count = text.copy(buffer.data(), buffer.size() - 1);
  buffer[count] = Char{};
  return count;
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string text;
  text.reserve(utf8.size());
  while (!utf8.empty()) {
    const char32_t c = TakeUtf8(utf8);
    if (c < kFirstSupplementary) {
      text += static_cast<char16_t>(c);
    } else {
      text += static_cast<char16_t>(kHighSurrogates + ((c - kFirstSupplementary) >> kSurrogateBits));
      text += static_cast<char16_t>(kLowSurrogates + c % (1u << kSurrogateBits));
    }
  }
  return text;
}

std::string ToUtf8(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  while (!text.empty()) {
    const char32_t c = TakeUtf16(text);
    size_t continuations = std::size(kUtf8Forms) - 1;
    while (c < kUtf8Forms[continuations].first) --continuations;
    utf8 += static_cast<char>(kUtf8Forms[continuations].lead_bits | c >> 6 * continuations);
    while (continuations-- > 0) utf8 += static_cast<char>(0x80 | (c >> 6 * continuations & 0x3F));
  }
  return utf8;
}

std::optional<std::u16string> DecodeText(CodePage page, std::string_view coded) {
  if (page == CodePage::kSystem || page == CodePage::kUtf8) return ToUtf16(coded);
  const auto utf8 =
      Convert(IconvName(page), "UTF-8", coded, "\xEF\xBF\xBD", [](std::string_view& in) { in.remove_prefix(1); });
  return utf8 ? std::optional(ToUtf16(*utf8)) : std::nullopt;
}

std::optional<std::string> EncodeText(CodePage page, std::u16string_view text) {
  return Convert("UTF-8", IconvName(page), ToUtf8(text), "?", TakeUtf8);
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const auto [in_a, in_b] = std::ranges::mismatch(a, b, {}, ToLower<char16_t>, ToLower<char16_t>);
  if (in_a != a.end() && in_b != b.end()) return ToLower(*in_a) - ToLower(*in_b);
  return (in_a != a.end()) - (in_b != b.end());
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, ToLower<char>, ToLower<char>);
}

size_t CopyText(std::u16string_view text, std::span<char16_t> buffer) { return CopyTerminated(text, buffer); }

size_t CopyText(std::string_view text, std::span<char> buffer) { return CopyTerminated(text, buffer); }

std::optional<int32_t> TakeDecimal(std::u16string_view& text) {
  std::u16string_view rest = text;
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
  const bool negative = TakePrefix(rest, u"-");
  if (!negative) TakePrefix(rest, u"+");
  const size_t digits = std::min(rest.find_first_not_of(u"0123456789"), rest.size());
  if (digits == 0) return std::nullopt;
  uint32_t value = 0;
  for (const char16_t digit : rest.substr(0, digits)) value = value * 10 + (digit - u'0');
  text = rest.substr(digits);
  return static_cast<int32_t>(negative ? 0 - value : value);
}

bool TakePrefix(std::u16string_view& text, std::u16string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace zvmp
