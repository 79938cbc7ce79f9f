// A URL, as a host gives it to open a network stream: what the network tuner fetches, what the engine is opened
// with, the stream's service, and the escapes. The first byte chooses the standard and whether the stream's length
// is known, and is the length at which an escaped copy is cut; the rest is the URL in UTF-8. When it holds a NUL, a
// user and a password that no name may show go there, and a query that holds a secret after the rest; what comes
// before a second NUL is put in the password.
#include <algorithm>
#include <cstdlib>

#include "framework/url.h"
#include "fuzz/fuzz_target.h"
#include "guide/values.h"
#include "net_tuner/request.h"
#include "platform/text.h"
#include "player/open_source.h"
#include "tvcontrol/net_stream/media_service.h"
#include "zvmp/modules/engine.h"

using namespace zvmp;

namespace {

constexpr uint8_t kMmsBit = 0x01;
constexpr uint8_t kLengthBit = 0x02;
constexpr uint64_t kLength = 1 << 20;

// Of the Private Use Area, so that no escape and no text of the input makes them.
constexpr char16_t kUser = u'\uE000';
constexpr char16_t kPassword = u'\uE001';

void Check(bool holds) {
  if (!holds) std::abort();
}

bool HasControl(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < ' '; });
}

bool HasSecret(std::u16string_view text) {
  return text.find_first_of(std::u16string{kUser, kPassword}) != text.npos;
}

// A line break would let the URL write the request; any other scheme would open what it names.
void CheckRequest(TunerStandard standard, const std::string& url) {
  const net_tuner::Transfer::Request request = net_tuner::RequestFor(standard, url, kLength);
  Check(request.offset == kLength);
  const std::vector<std::string_view> served = standard == TunerStandard::kHttp
                                                   ? std::vector<std::string_view>{"http://", "https://"}
                                                   : std::vector<std::string_view>{"mmst://", "mmsh://"};
  const size_t given_rest = url.find("://");
  for (const std::string& opened : request.urls) {
    Check(!HasControl(opened));
    Check(std::ranges::any_of(served, [&](std::string_view scheme) { return opened.starts_with(scheme); }));
    Check(given_rest != url.npos && opened.substr(opened.find("://")) == std::string_view(url).substr(given_rest));
  }
  if (standard == TunerStandard::kHttp && !HasControl(url) &&
      (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))) {
    Check(!request.urls.empty());
  }
}

// A stream is never opened as one of the engine's own sources, nor as a pushed stream when nothing pushes it.
void CheckEngineUrl(const std::u16string& url, bool length_known) {
  const std::u16string opened = NetworkEngineUrl({.text = url, .length = length_known ? kLength : 0});
  for (const std::u16string_view own :
       {kEngineUrlTransportStream, kEngineUrlRtp, kEngineUrlCmmb, kEngineUrlDab, kEngineUrlUnknown}) {
    Check(opened != own);
  }
  std::u16string_view extension = opened;
  Check(TakePrefix(extension, kEngineUrlStreamPrefix) == length_known);
  Check(!extension.starts_with(kEngineUrlStreamPrefix) || length_known);
  Check(extension.size() <= kMaxPath);
  Check(extension.empty() || (url.ends_with(extension) && url[url.size() - extension.size() - 1] == u'.'));
}

void CheckService(std::u16string_view url, bool has_authority) {
  const auto service = MakeUrlService(url);
  const std::u16string name = TextOf(*service, &ITVService::GetName).value_or(u"");
  const std::u16string file = TextOf(*service, &ITVService::GetText2).value_or(u"");
  Check(!HasSecret(name));
  Check(!has_authority || !HasSecret(file));
  Check(file.size() < kMaxPath);
}

void CheckEscapes(const std::u16string& text, size_t most) {
  const std::u16string escaped = UrlEscape(text);
  Check(UrlUnescape(escaped) == text);
  const std::u16string cut = UrlEscape(text, most);
  Check(cut.size() <= most && escaped.starts_with(cut));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string utf8(reinterpret_cast<const char*>(data + 1), size - 1);
  const TunerStandard standard = flags & kMmsBit ? TunerStandard::kMms : TunerStandard::kHttp;
  CheckRequest(standard, utf8);

  std::u16string text = ToUtf16(utf8);
  std::erase_if(text, [](char16_t c) { return c == kUser || c == kPassword; });
  CheckEngineUrl(text, flags & kLengthBit);
  CheckEscapes(text, flags);

  // Scheme, NUL, the rest: the user and password go between them. A second NUL ends what the password holds
  // besides its marks: anything but what ends an authority.
  const size_t split = text.find(u'\0');
  if (split == text.npos) {
    CheckService(text, false);
  } else {
    const std::u16string_view scheme = std::u16string_view(text).substr(0, split);
    std::u16string rest = text.substr(split + 1);
    std::u16string password(1, kPassword);
    if (const size_t end = rest.find(u'\0'); end != rest.npos) {
      password += rest.substr(0, end);
      std::erase_if(password, [](char16_t c) { return c == u'/' || c == u'?' || c == u'#'; });
      password += kPassword;
      rest.erase(0, end + 1);
    }
    // A signed URL's secret is in its query, which no name shows either.
    const std::u16string url =
        std::u16string(scheme) + u"://" + kUser + u':' + password + u'@' + rest + u"?t=" + kPassword;
    CheckService(url, !scheme.empty() && scheme.find(u':') == scheme.npos);
  }
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  const struct {
    uint8_t flags;
    std::string_view url;
  } seeds[] = {
      {0, "http://127.0.0.1:8080/live.ts"},
      {kLengthBit, "https://host/film%20one.mp4?a=1#b"},
      {kLengthBit, "http://host/radio.dab"},
      {0, "http://[::1]:8080/a.stream:mp4"},
      {0, std::string_view("http\0host:80/x/y.mpg", 20)},
      {0, std::string_view("http\0h%40st/a%2Fb\\c.cmb", 23)},
      {0, std::string_view("http\0p\\w@d\0host/x.ts", 20)},
      {kMmsBit, "mms://host/show.wmv"},
      {kMmsBit, "MMSH://user:pw@host/a"},
      {0, "http://host/a\r\nX: y"},
      {0, "file:///etc/passwd"},
      {0, "concat:http://a|http://b"},
  };
  std::vector<Bytes> bytes;
  for (const auto& [flags, url] : seeds) {
    Bytes seed = {flags};
    seed.insert(seed.end(), url.begin(), url.end());
    bytes.push_back(std::move(seed));
  }
  return bytes;
}
