/*
 * Walks the format once, copying plain text and giving each conversion the next argument in order.
 * Numbers go through snprintf, while texts are cut and padded here, counted in UTF-16 units.
 */
#include "platform/format.h"

#include <cstdio>

namespace zvmp {
namespace {

std::u16string_view TakeAnyOf(std::u16string_view& text, std::u16string_view characters) {
  // When every character matches, the search gives npos and substr takes the whole text.
  const std::u16string_view taken = text.substr(0, text.find_first_not_of(characters));
  text.remove_prefix(taken.size());
  return taken;
}

template <typename Number>
std::u16string FormatNumber(std::u16string_view options, char16_t conversion, Number number) {
  // The size is always "ll", to match the 64-bit number passed: options "08" with 'x' become
  // "%08llx".
  const std::string format = "%" + ToUtf8(options) + "ll" + static_cast<char>(conversion);
  char digits[64];
  std::snprintf(digits, sizeof digits, format.c_str(), number);
  return ToUtf16(digits);
}

std::u16string FormatText(std::u16string_view options, std::u16string text) {
  const bool left_aligned = TakePrefix(options, u"-");
  const auto width = static_cast<size_t>(TakeDecimal(options).value_or(0));
  // Cut before padding: "-6.3" turns "abcdef" into "abc" and three spaces. A "." without digits
  // means 0.
  if (TakePrefix(options, u".")) text = text.substr(0, static_cast<size_t>(TakeDecimal(options).value_or(0)));
  if (text.size() < width) text.insert(left_aligned ? text.size() : 0, width - text.size(), u' ');
  return text;
}

std::u16string FormatOne(std::u16string_view options, char16_t conversion, const FormatArgument& argument) {
  switch (conversion) {
    case u'd':
    case u'i': return FormatNumber<long long>(options, conversion, argument.Signed());
    case u'u':
    case u'x':
    // `Unsigned` narrows to the argument's own size, so an int of -1 gives "ffffffff", not sixteen
    // digits.
    case u'X': return FormatNumber<unsigned long long>(options, conversion, argument.Unsigned());
    case u'c': return {static_cast<char16_t>(argument.Unsigned())};
    default: return FormatText(options, argument.Text());
  }
}

}  // namespace

std::u16string FormatList(std::u16string_view format, std::initializer_list<FormatArgument> arguments) {
  std::u16string text;
  const FormatArgument* next = arguments.begin();
  for (size_t percent; (percent = format.find(u'%')) != format.npos;) {
    text += format.substr(0, percent);
    format.remove_prefix(percent + 1);
    const std::u16string_view options = TakeAnyOf(format, u"-+ #.0123456789");
    TakeAnyOf(format, u"hlz");
    // A format that ends inside a conversion, such as "%5", adds nothing for it.
    if (format.empty()) break;
    // "%%" uses up no argument. A conversion for which no argument is left is dropped from the
    // text.
    if (format.front() == u'%') {
      text += u'%';
    } else if (next != arguments.end()) {
      text += FormatOne(options, format.front(), *next++);
    }
    format.remove_prefix(1);
  }
  return text += format;
}

}  // namespace zvmp
