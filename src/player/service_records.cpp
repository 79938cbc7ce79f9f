/*
 * Reads the components of a service once, in the constructor, and then fills the engine's records
 * from that list. The fill methods share `ForEach`, which picks streams by category and numbers
 * them, so that an index means the same stream in each record filled from the same categories. The
 * order is that in which the service lists its components.
 */
#include "player/service_records.h"

#include "framework/containers.h"
#include "framework/property_table.h"
#include "guide/component.h"
#include "player/codecs.h"

namespace zvmp {
namespace {

using enum ComponentCategory;

constexpr SubtitleComponentData kDefaultPages = {.composition_page = 1, .ancillary_page = 1};

// Empty on failure, null or a size that is not positive. Nothing is copied, so the component must
// outlive the span.
ByteSpan DataOf(IComponent& component) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (Failed(component.GetData(&data, &size)) || data == nullptr || size <= 0) return {};
  return {data, static_cast<size_t>(size)};
}

SubtitleComponentData SubtitlePagesOf(IComponent& component) {
  const ByteSpan data = DataOf(component);
  // Data longer than the record is cut to its size, so that extra bytes do no harm; where no
  // record can be read, both pages are 1.
  const auto size = static_cast<uint32_t>(std::min(data.size(), sizeof(SubtitleComponentData)));
  return ReadValue<SubtitleComponentData>(data.data(), size).value_or(kDefaultPages);
}

}  // namespace

ServiceLayout::ServiceLayout(ITVService& service) {
  const auto setup = Query<ITVServiceSetup>(&service);
  // Without the interface the layout stays empty, and the fill methods then write no streams.
  if (!setup) return;
  for (const auto& component : RemainingItems(ObjectOf(*setup, &ITVServiceSetup::EnumComponents).Get())) {
    const ComponentTypeValues type = TypeOf(*component).value_or(ComponentTypeValues{});
    streams_.push_back(
        {component, type.category, CodecCodeFromSubtype(type.subtype), ValueOf(*component, &IComponent::GetPid)});
  }
}

template <typename Visit>
void ServiceLayout::ForEach(std::initializer_list<ComponentCategory> categories, Visit visit) const {
  // Counts only the streams that match, so entries have no holes: with audio, video, audio, the
  // second audio stream gets index 1. Matches beyond `kEngineMaxStreams` are passed over.
  size_t index = 0;
  for (const Stream& stream : streams_) {
    if (index < kEngineMaxStreams && ContainsValue(categories, stream.category)) visit(stream, index++);
  }
}

bool ServiceLayout::HasVideo() const { return FindRow(streams_, &Stream::category, kVideo) != nullptr; }

void ServiceLayout::FillServiceRecord(EngineServiceRecord& record) const {
  ForEach({kVideo}, [&](const Stream& stream, size_t i) {
    record.video_pids[i] = stream.pid;
    record.video_codecs[i] = stream.codec;
  });
  ForEach({kAudio}, [&](const Stream& stream, size_t i) {
    record.audio_pids[i] = stream.pid;
    record.audio_codecs[i] = stream.codec;
  });
  // The three categories share one list and one index: a caption followed by a subtitle takes
  // entries 0 and 1. Only the subtitle has its pages read.
  ForEach({kSubtitle, kCaption, kSuperimpose}, [&](const Stream& stream, size_t i) {
    const bool is_dvb = stream.category == kSubtitle;
    const auto pages = is_dvb ? SubtitlePagesOf(*stream.component) : SubtitleComponentData{};
    record.subtitle_pids[i] = stream.pid;
    record.subtitle_codecs[i] = is_dvb ? EngineCodec::kDvbSubtitle : EngineCodec::kCaption;
    record.ancillary_pages[i] = pages.ancillary_page;
    record.composition_pages[i] = pages.composition_page;
  });
  ForEach({kText}, [&](const Stream& stream, size_t) { record.text_pid = stream.pid; });
  // The last component answers for the whole service, whatever its category.
  record.pcr_pid = streams_.empty() ? kNoId : ValueOf(*streams_.back().component, &IComponent::GetPcrPid);
}

void ServiceLayout::FillCodecLists(EngineCodecLists& lists) const {
  ForEach({kVideo}, [&](const Stream& stream, size_t i) { lists.video[i] = stream.codec; });
  ForEach({kAudio}, [&](const Stream& stream, size_t i) { lists.audio[i] = stream.codec; });
}

void ServiceLayout::FillStreamDescriptors(IDigitalTVControl& control, EngineStreamDescriptors& descriptors) const {
  for (const ComponentCategory category : {kVideo, kAudio}) {
    EngineStreamDescriptors::List& list = category == kVideo ? descriptors.video : descriptors.audio;
    ForEach({category}, [&](const Stream& stream, size_t i) {
      // One subtype stands for ASF sound and pictures alike.
      const bool is_asf_video = category == kVideo && stream.codec == EngineCodec::kAsfAudio;
      list.codecs[i] = is_asf_video ? EngineCodec::kAsfVideo : stream.codec;
      const ByteSpan format = DataOf(*stream.component);
      if (!format.empty())
        control.GetMediaSample(format.data(), static_cast<uint32_t>(format.size()), &list.formats[i]);
    });
  }
}

}  // namespace zvmp
