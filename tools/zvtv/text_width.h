// Columns of a terminal, for the lists that zvtv prints.
#pragma once

#include <string>
#include <string_view>

namespace zvtv {

/// How many columns a terminal gives the UTF-8 text: two for each East Asian wide or full-width character, such as
/// the kana and ideographs of Japanese and Chinese names and the syllables of Korean ones, and one for any other.
size_t DisplayWidth(std::string_view utf8);

/// The text with spaces after it up to `columns`; unchanged when it is as wide already.
std::string PadToWidth(std::string text, size_t columns);

}  // namespace zvtv
