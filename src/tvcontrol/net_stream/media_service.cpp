#include "tvcontrol/net_stream/media_service.h"

#include "framework/names.h"
#include "framework/url.h"
#include "platform/format.h"
#include "platform/text.h"

namespace zvmp {
namespace {

constexpr uint32_t kVideoTagBit = 0x02;
constexpr uint32_t kAudioTagBit = 0x04;
constexpr uint32_t kSubtitleTagBit = 0x10;

std::u16string_view HostOf(std::u16string_view url) {
  const size_t colon = url.find(u':');
  if (colon == 0 || colon == url.npos) return {};
  url.remove_prefix(colon);
  return TakePrefix(url, u"://") ? url.substr(0, url.find(u'/')) : u"";
}

std::u16string_view FileNameOf(std::u16string_view url) {
  const size_t separator = url.find_last_of(u"\\/");
  return separator != url.npos && url.size() - separator <= kMaxPath ? url.substr(separator + 1) : u"";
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
  if (const auto file = FileNameOf(locator.Text()); !file.empty()) service->SetText2(file.data(), LengthOf(file));
  if (const auto host = HostOf(locator.Text()); !host.empty()) service->SetName(host.data(), LengthOf(host));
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
