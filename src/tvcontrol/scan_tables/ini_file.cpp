#include "tvcontrol/scan_tables/ini_file.h"

#include "platform/file_system.h"

namespace zvmp {
namespace {

constexpr size_t kLargestIniFile = 4 << 20;
constexpr size_t kLongestName = 63;
constexpr size_t kLongestValue = 255;
constexpr size_t npos = std::u16string_view::npos;

// Tabs are not blanks.
std::u16string_view Trim(std::u16string_view text) {
  text = text.substr(0, text.find_last_not_of(u" \r\n") + 1);
  return text.substr(std::min(text.find_first_not_of(u' '), text.size()));
}

void ReadLine(std::u16string_view line, std::vector<IniSection>& sections) {
  if (line.starts_with(u';')) return;
  if (const size_t open = line.find(u'['); open != npos) {
    const size_t close = line.find(u']', open);
    if (close != npos)
      sections.push_back({std::u16string(line.substr(open + 1, std::min(close - open - 1, kLongestName)))});
  } else if (const size_t equals = line.find(u'='); equals != npos && !sections.empty()) {
    sections.back().keys.push_back({std::u16string(Trim(line.substr(0, equals)).substr(0, kLongestName)),
                                    std::u16string(Trim(line.substr(equals + 1)).substr(0, kLongestValue))});
  }
}

}  // namespace

std::vector<IniSection> ParseIni(std::string_view text) {
  const std::u16string wide = ToUtf16(text);
  std::u16string_view rest = wide;
  TakePrefix(rest, u"\uFEFF");
  std::vector<IniSection> sections;
  while (!rest.empty()) {
    const std::u16string_view line = rest.substr(0, rest.find(u'\n'));
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    ReadLine(Trim(line), sections);
  }
  return sections;
}

std::vector<IniSection> ReadIniFile(std::u16string_view path) {
  platform::ClearReadOnly(path);
  return ParseIni(AsText(platform::ReadWholeFile(path, kLargestIniFile).value_or(Bytes())));
}

}  // namespace zvmp
