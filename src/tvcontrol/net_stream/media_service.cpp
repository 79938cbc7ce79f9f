#include "tvcontrol/net_stream/media_service.h"

#include <algorithm>
#include <optional>

#include "framework/names.h"
#include "framework/url.h"
#include "platform/format.h"
#include "platform/text.h"

namespace zvmp {
namespace {

constexpr uint32_t kVideoTagBit = 0x02;
constexpr uint32_t kAudioTagBit = 0x04;
constexpr uint32_t kSubtitleTagBit = 0x10;

struct UrlParts {
  std::u16string_view host;  ///< With its port, if any.
  std::u16string_view rest;  ///< The path, the query and the fragment.
};

// RFC 3986, 3.2: the authority follows "://" and ends at the next "/", "?" or "#", and a user and a password, if
// any, end at its last "@". The fetcher reads them so, and a password may hold a backslash; the host ends at one
// too, since it ends a path's levels here. Split before the escapes are undone, since a user or a password may hold
// an escaped "/" or "@".
std::optional<UrlParts> SplitUrl(std::u16string_view url) {
  const size_t colon = url.find(u':');
  if (colon == 0 || colon == url.npos) return std::nullopt;
  url.remove_prefix(colon);
  if (!TakePrefix(url, u"://")) return std::nullopt;
  const std::u16string_view authority = url.substr(0, url.find_first_of(u"/?#"));
  if (const size_t at = authority.rfind(u'@'); at != authority.npos) url.remove_prefix(at + 1);
  const size_t end = std::min(url.find_first_of(u"/\\?#"), url.size());
  return UrlParts{url.substr(0, end), url.substr(end)};
}

// A service's name is shown, so it never carries the user or the password.
std::u16string HostOf(std::u16string_view url) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  return parts ? UrlUnescape(parts->host) : u"";
}

// The last level of a URL's path, as a file is named. The query and the fragment take no part: a signed URL carries
// its secret there. A URL without a path ends at its authority, whose host and port are then that level. A name
// that is no URL, such as a local file's, is taken whole, "?" and "#" included.
std::u16string FileNameOf(std::u16string_view url) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  std::u16string file;
  if (const std::u16string_view path = parts ? parts->rest.substr(0, parts->rest.find_first_of(u"?#")) : url;
      parts && path.empty()) {
    file = UrlUnescape(parts->host);
  } else {
    const std::u16string unescaped = UrlUnescape(path);
    if (const size_t separator = unescaped.find_last_of(u"\\/"); separator != unescaped.npos)
      file = unescaped.substr(separator + 1);
  }
  return file.size() < kMaxPath ? file : u"";
}

/// `detail` gives what a stream's name has in parentheses.
template <typename Record, typename Detail>
void SetComponents(CTVService& service, ComponentCategory category, uint32_t tag_bit,
                   std::span<const Record> streams, Detail detail) {
  const auto known = service.Components(category);
  for (uint32_t i = 0; i < streams.size(); ++i) {
    const std::u16string name = FormatComponentName(category, i) + u" (" + detail(streams[i]) + u")";
    ComponentValues values = {.type = ComponentTypeValues{category, streams[i].codec},
                              .selection = kComponentNotSelected,
                              .tag = (i & 0xFF) | tag_bit,
                              .name = name.substr(0, kMaxPath - 1)};
    if (i < known.size()) {
      known[i]->Modify([&](ComponentValues& held) {
        values.selection = held.selection;
        held = std::move(values);
      });
    } else {
      int32_t position = 0;
      service.ComponentList().Add(MakeObject<CComponent>(std::move(values)).Get(), &position);
    }
  }
  for (size_t i = streams.size(); i < known.size(); ++i) service.ComponentList().Items().Remove(known[i].Get());
}

}  // namespace

ComPtr<CTVService> MakeUrlService(std::u16string_view url) {
  const auto service = MakeObject<CTVService>();
  const TuneLocator locator = TuneLocator::FromName(UrlUnescape(url));
  service->SetPrimaryLocator(&locator);
  if (const auto file = FileNameOf(url); !file.empty()) service->SetText2(file.data(), LengthOf(file));
  if (const auto host = HostOf(url); !host.empty()) service->SetName(host.data(), LengthOf(host));
  service->SetText3(url.data(), LengthOf(url));
  return service;
}

void SetStreamComponents(CTVService& service, std::span<const AudioStreamRecord> streams) {
  SetComponents(service, ComponentCategory::kAudio, kAudioTagBit, streams, [](const AudioStreamRecord& stream) {
    return Format(u"CH%u.%u", stream.channels, stream.low_frequency_channels);
  });
}

void SetStreamComponents(CTVService& service, std::span<const VideoStreamRecord> streams) {
  SetComponents(service, ComponentCategory::kVideo, kVideoTagBit, streams,
                [](const VideoStreamRecord& stream) { return Format(u"%ux%u", stream.width, stream.height); });
}

void SetStreamComponents(CTVService& service, std::span<const SubtitleStreamRecord> streams) {
  SetComponents(service, ComponentCategory::kSubtitle, kSubtitleTagBit, streams,
                [](const SubtitleStreamRecord& stream) { return std::u16string(FieldText(stream.text)); });
}

}  // namespace zvmp
