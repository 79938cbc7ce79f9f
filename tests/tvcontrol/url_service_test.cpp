#include <gtest/gtest.h>

#include "guide/values.h"
#include "platform/text.h"
#include "tvcontrol/net_stream/media_service.h"

namespace zvmp {
namespace {

TEST(UrlService, IsNamedForItsHostAndFileAndNeverForAUserPasswordOrQuery) {
  const struct {
    std::u16string_view url, name, file;
  } cases[] = {
      {u"http://host:8080/live/a%20b.ts", u"host:8080", u"a b.ts"},
      {u"http://user:secret@host/x.ts", u"host", u"x.ts"},
      {u"https://user@host:81/", u"host:81", u""},
      // Escaped in a password, these would end the user's part or the host's.
      {u"http://user:p%40ss@host/x", u"host", u"x"},
      {u"http://user:p%2Fss@host", u"host", u"host"},
      {u"http://user:pw@[::1]:8080/x.mpg", u"[::1]:8080", u"x.mpg"},
      // The fetcher ends the user's part only at "/", "?" or "#", so a backslash may stand in a password.
      {u"http://user:se\\cret@host/x", u"host", u"x"},
      {u"http://user:se\\cr@t@host:81", u"host:81", u"host:81"},
      {u"http://[fe80::1]/x", u"[fe80::1]", u"x"},
      // A signed URL carries its secret in the query; without a path, the host and port are the last level.
      {u"http://host/clip.ts?token=s3cret", u"host", u"clip.ts"},
      {u"http://host/a/clip.mp4?pw=secret#t=10", u"host", u"clip.mp4"},
      {u"http://host/a/?b=c/d.ts", u"host", u""},
      {u"http://host/a#b/c", u"host", u"a"},
      {u"http://host/a%3Fb%23c.ts?d", u"host", u"a?b#c.ts"},
      {u"http://host:8080?token=s/3", u"host:8080", u"host:8080"},
      {u"http://host#a", u"host", u"host"},
      {u"http://host", u"host", u"host"},
      {u"mms://host\\a\\b.wmv", u"host", u"b.wmv"},
      {u"http://user:pw@/x", u"", u"x"},
      {u"host/a", u"", u"a"},
      {u"://host/a", u"", u"a"},
      // A local file's name is no URL: it may hold "?" and "#".
      {u"/media/a?b#c.mp4", u"", u"a?b#c.mp4"},
  };
  for (const auto& [url, name, file] : cases) {
    const auto service = MakeUrlService(url);
    EXPECT_EQ(TextOf(*service, &ITVService::GetName).value_or(u""), name) << ToUtf8(url);
    EXPECT_EQ(TextOf(*service, &ITVService::GetText2).value_or(u""), file) << ToUtf8(url);
  }
}

}  // namespace
}  // namespace zvmp
