/*
 * Turns each stream of a service into a component; a recognised codec also gives it a data block
 * with address, port and codec configuration. Guide records are first converted to SDP
 * descriptors, so both sources share one path: the codec picks category and subtype, the category
 * picks the block's size, and the finished list replaces the service's old one. ReadStreamFormat
 * is the way back from a block and applies the same size rule.
 */
#include "guide/ip_components.h"

#include "framework/containers.h"
#include "platform/text.h"
#include "zvmp/media_subtypes.h"

namespace zvmp {
namespace {

using esg::SdpStreamDescriptor;
using esg::StreamCodec;
using enum ComponentCategory;

struct CodecRule {
  StreamCodec codec;
  ComponentCategory category;
  GUID subtype;
};

constexpr CodecRule kCodecRules[] = {
    {StreamCodec::kAac, kAudio, MEDIASUBTYPE_AAC},
    {StreamCodec::kAacPlus, kAudio, MEDIASUBTYPE_IPAudio17},
    {StreamCodec::kAmr, kAudio, MEDIASUBTYPE_AMR},
    {StreamCodec::kAmrWb, kAudio, MEDIASUBTYPE_AMRWB},
    {StreamCodec::kAmrWbPlus, kAudio, MEDIASUBTYPE_AMRWBPlus},
    {StreamCodec::kAacLatm, kAudio, MEDIASUBTYPE_AAC_LATM},
    {StreamCodec::kAsfAudio, kAudio, MEDIASUBTYPE_ASF},
    {StreamCodec::kMpeg4Visual, kVideo, MEDIASUBTYPE_MP4V},
    {StreamCodec::kH264, kVideo, MEDIASUBTYPE_H264},
    {StreamCodec::kH263, kVideo, MEDIASUBTYPE_H263},
    {StreamCodec::kH263Of1998, kVideo, MEDIASUBTYPE_H263_1998},
    {StreamCodec::kH263Of2000, kVideo, MEDIASUBTYPE_H263_2000},
    {StreamCodec::kAsfVideo, kVideo, MEDIASUBTYPE_ASF},
};

// Searched before the general table. A kUnknown row hides the general one, so under kAtscMh both
// ASF codecs end up without a category.
constexpr CodecRule kAtscMhExceptions[] = {
    {StreamCodec::kAacLatm, kAudio, MEDIASUBTYPE_AAC_ADTS},
    {StreamCodec::kAsfAudio, kUnknown, GUID_NULL},
    {StreamCodec::kAsfVideo, kUnknown, GUID_NULL},
};

// kAacLatm gives AAC_ADTS under kAtscMh but AAC_LATM under kDvbh; kH264 has no exception and takes
// the general row under both.
ComponentTypeValues TypeOfCodec(StreamCodec codec, SdpDialect dialect) {
  const CodecRule* rule =
      dialect == SdpDialect::kAtscMh ? FindRow(kAtscMhExceptions, &CodecRule::codec, codec) : nullptr;
  if (rule == nullptr) rule = FindRow(kCodecRules, &CodecRule::codec, codec);
  return rule != nullptr ? ComponentTypeValues{rule->category, rule->subtype} : ComponentTypeValues{};
}

size_t BlockSizeOf(IpStreamKind kind) {
  return kind == IpStreamKind::kVideo ? sizeof(IpStreamFormat) : kAudioStreamFormatSize;
}

Bytes FormatBlockOf(const SdpStreamDescriptor& stream, IpStreamKind kind, SdpDialect dialect) {
  const auto format = std::make_unique<IpStreamFormat>();
  format->kind = kind;
  format->is_ipv6 = stream.is_ipv6;
  CopyText(stream.address, format->address);
  format->port = stream.port;
  format->clock_rate = stream.clock_rate;
  format->payload_type = stream.payload_type;

  const bool takes_asf_header = kind == IpStreamKind::kAudio && dialect == SdpDialect::kDvbh;
  // Configurations are written only when their number is exactly that of the kind, two for video
  // and one for audio. A video stream with a single blob gets none, and an audio stream needs its
  // one blob, even an empty one, before the extra header can stand in for it.
  const size_t count = stream.blobs.size() == ConfigurationCountOf(kind) ? stream.blobs.size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const Bytes& source = stream.blobs[i].empty() && takes_asf_header ? stream.extra_header : stream.blobs[i];
    auto& [size, bytes] = format->configurations[i];
    size = static_cast<uint32_t>(std::min(source.size(), sizeof bytes));
    std::copy_n(source.begin(), size, bytes);
  }
  Bytes block = ToDataBlock(*format);
  block.resize(BlockSizeOf(kind));
  return block;
}

SdpStreamDescriptor DescriptorOf(const ServiceGuideStream& entry) {
  SdpStreamDescriptor stream = {.is_ipv6 = entry.is_ipv6 != 0,
                                .address = std::string(FieldText(entry.address)),
                                .port = entry.port,
                                .clock_rate = entry.clock_rate,
                                .payload_type = static_cast<uint32_t>(entry.codec)};
  if (entry.codec == ServiceGuideCodec::kH264) stream.codec = StreamCodec::kH264;
  if (entry.codec == ServiceGuideCodec::kAac) {
    stream.codec = StreamCodec::kAac;
    // The record states its own size, so it is held to the field's before the bytes are read.
    const size_t size = std::min<size_t>(entry.configuration_size, sizeof entry.configuration);
    stream.blobs = {ToBytes({entry.configuration, size})};
  }
  return stream;
}

}  // namespace

bool SetSdpStreamComponents(CTVService& service, std::span<const SdpStreamDescriptor> streams, SdpDialect dialect) {
  CComponents::List::Items components;
  bool any_known = false;
  for (const SdpStreamDescriptor& stream : streams) {
    ComponentValues values = {.type = TypeOfCodec(stream.codec, dialect), .selection = kComponentSelected};
    if (values.Category() != kUnknown) {
      const IpStreamKind kind = values.Category() == kVideo ? IpStreamKind::kVideo : IpStreamKind::kAudio;
      values.data = FormatBlockOf(stream, kind, dialect);
      any_known = true;
    }
    components.push_back(MakeObject<CComponent>(std::move(values)));
  }
  // The list is built aside and exchanged whole. It must be in place before the defaults are
  // marked, since that call gets nothing but the service.
  service.ComponentList().Items().Exchange(std::move(components));
  service.MarkDefaultComponents();
  return any_known;
}

bool SetRecordStreamComponents(CTVService& service, const ServiceGuideRecord& record) {
  // No more than kMaxStreams entries are read, whatever the record claims. Without entries the
  // service's list becomes empty and the answer is false.
  const size_t count = std::min<size_t>(record.stream_count, ServiceGuideRecord::kMaxStreams);
  std::vector<SdpStreamDescriptor> streams(count);
  std::ranges::transform(std::span(record.streams, count), streams.begin(), DescriptorOf);
  return SetSdpStreamComponents(service, streams, SdpDialect::kAtscMh);
}

std::unique_ptr<IpStreamFormat> ReadStreamFormat(ByteSpan block) {
  auto format = std::make_unique<IpStreamFormat>();
  // The kind is known only after copying, so a short block is copied as far as it goes and refused
  // afterwards. An empty block fails the size test, and surplus bytes at the end are ignored.
  std::copy_n(block.begin(), std::min(block.size(), sizeof *format), reinterpret_cast<uint8_t*>(format.get()));
  if (format->kind > IpStreamKind::kVideo || block.size() < BlockSizeOf(format->kind)) return nullptr;
  for (auto& [size, bytes] : format->configurations) size = std::min<uint32_t>(size, sizeof bytes);
  return format;
}

}  // namespace zvmp
