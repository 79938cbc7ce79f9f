#include <gtest/gtest.h>

#include "guide/values.h"
#include "platform/text.h"
#include "tvcontrol/net_stream/media_service.h"

namespace zvmp {
namespace {

TEST(UrlService, IsNamedForItsHostAndFileAndNeverForAUserOrPassword) {
  const struct {
    std::u16string_view url, name, file;
  } cases[] = {
      {u"http://host:8080/live/a%20b.ts", u"host:8080", u"a b.ts"},
      {u"http://user:secret@host/x.ts", u"host", u"x.ts"},
      {u"https://user@host:81/", u"host:81", u""},
      // Escaped in a password, these would end the user's part or the host's.
      {u"http://user:p%40ss@host/x", u"host", u"x"},
      {u"http://user:p%2Fss@host", u"host", u""},
      {u"http://user:pw@[::1]:8080/x.mpg", u"[::1]:8080", u"x.mpg"},
      {u"http://[fe80::1]/x", u"[fe80::1]", u"x"},
      {u"http://host?user=a/b", u"host", u"b"},
      {u"http://host#a", u"host", u""},
      {u"mms://host\\a\\b.wmv", u"host", u"b.wmv"},
      {u"http://user:pw@/x", u"", u"x"},
      {u"host/a", u"", u"a"},
      {u"://host/a", u"", u"a"},
  };
  for (const auto& [url, name, file] : cases) {
    const auto service = MakeUrlService(url);
    EXPECT_EQ(TextOf(*service, &ITVService::GetName).value_or(u""), name) << ToUtf8(url);
    EXPECT_EQ(TextOf(*service, &ITVService::GetText2).value_or(u""), file) << ToUtf8(url);
  }
}

}  // namespace
}  // namespace zvmp
