#include "player/capture_name.h"

#include "framework/names.h"
#include "guide/values.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "zvmp/source_type.h"

namespace zvmp {
namespace {

constexpr size_t kLongestFileName = 255;  // In bytes.

}  // namespace

std::u16string NamePrefixOf(ITVService& service, uint32_t source_type) {
  // Elsewhere than in CMMB, the "name" is that of the multiplex or the server.
  const bool is_cmmb = SourceKindOf(source_type) == SOURCE_TYPE_CMMB;
  const OptionalText name = TextOf(service, is_cmmb ? &ITVService::GetName : &ITVService::GetText2);
  const std::u16string prefix = SanitizeFileName(name.value_or(u""));
  return prefix.empty() ? kDefaultNamePrefix : prefix;
}

std::u16string DatedStem(std::u16string_view folder, std::u16string_view prefix, const SYSTEMTIME& time,
                         size_t room) {
  const std::u16string path = WithSeparator(folder);
  const std::u16string date = Format(u"_%.4u_%.2u_%.2u_%.2u_%.2u_%.2u_", time.year, time.month, time.day, time.hour,
                                     time.minute, time.second);
  const size_t tail = date.size() + room;
  const auto fits = [&] {
    return path.size() + prefix.size() + tail < kMaxPath && !IsHighSurrogate(prefix.back()) &&
           ToUtf8(prefix).size() + tail <= kLongestFileName;
  };
  while (!prefix.empty() && !fits()) prefix.remove_suffix(1);
  return path + std::u16string(prefix) + date;
}

}  // namespace zvmp
