/*
 * Turns a parsed PMT section into the program's map of PIDs, ratings and streams. Each stream is
 * described from scratch out of its descriptor loop: common facts such as scrambling and language
 * are set directly, and the rest goes into one detail whose kind depends on the descriptor. The
 * component tag is found ahead of the others because captions are told by it. A section adds to
 * the map or replaces entries in it, but removes no stream.
 */
#include "si/epg/program_map.h"

#include "framework/bit_reader.h"
#include "framework/containers.h"
#include "si/sidecoder/mpeg2_descriptors.h"

namespace zvmp::si {
namespace {

// Values of data_component_id (ARIB STD-B10, annex J).
constexpr uint16_t kCaptionCoding = 0x0008;
// This coding marks captions by itself, so ApplyDataComponent does not ask for the component tag.
constexpr uint16_t kMobileCaptionCoding = 0x0012;

/// The component tags that ARIB TR-B14 gives to captions and to superimposed text.
EpgDetailKind KindOfCaptionTag(uint32_t tag) {
  if ((tag >= 0x30 && tag <= 0x37) || tag == 0x87) return EpgDetailKind::kCaption;
  if ((tag >= 0x38 && tag <= 0x3F) || tag == 0x88) return EpgDetailKind::kSuperimpose;
  return EpgDetailKind::kNone;
}

EpgStreamDetail TeletextDetail(const std::vector<dvb::Teletext>& pages) {
  EpgStreamDetail detail{EpgDetailKind::kTeletext};
  for (const dvb::Teletext& page : pages) {
    detail.teletext.push_back(
        {ToLanguageCode(page.language), page.teletext_type, page.magazine_number, page.page_number});
  }
  return detail;
}

EpgStreamDetail SubtitleDetail(const std::vector<dvb::Subtitling>& entries) {
  EpgStreamDetail detail{EpgDetailKind::kSubtitles};
  for (const dvb::Subtitling& entry : entries) {
    detail.subtitles.push_back({ToLanguageCode(entry.language), entry.subtitling_type, entry.composition_page_id,
                                entry.ancillary_page_id});
  }
  return detail;
}

/// The descriptor's first byte has four flags and a reserved nibble, or eight flags when it is the enhanced one.
EpgStreamDetail Ac3Detail(const dvb::Ac3& ac3, unsigned flag_count) {
  BitReader in({&ac3.flags, 1});
  uint32_t flags = 0;
  for (unsigned bit = 0; bit < flag_count; ++bit) flags |= in.Bits(1) << bit;
  flags |= in.Bits(8 - flag_count) << flag_count;
  return {.kind = EpgDetailKind::kAc3,
          .ac3 = {static_cast<uint8_t>(flags), ac3.component_type.value_or(0), ac3.bsid.value_or(0),
                  ac3.mainid.value_or(0)}};
}

void ApplyDataComponent(const isdb::DataComponent& data, EpgStreamInfo& stream) {
  const bool mobile = data.data_component_id == kMobileCaptionCoding;
  if (!mobile && data.data_component_id != kCaptionCoding) return;
  const EpgDetailKind kind = mobile ? EpgDetailKind::kCaption : KindOfCaptionTag(stream.component_tag);
  // Data that is neither caption nor superimposed text leaves the detail of an earlier descriptor
  // in place.
  if (kind == EpgDetailKind::kNone) return;
  stream.detail = {kind};
  // Each byte of the additional information makes one entry: 4 bits of dmf, 2 skipped, 2 of
  // timing, so 0x9D gives 9 and 1. The braces evaluate their values from left to right, which the
  // reads rely on. Without such bytes the kind is set but the entries stay empty.
  for (BitReader in(data.additional_info); !in.AtEnd();) {
    stream.detail.captions.push_back({.language = mobile ? LanguageCode{} : kLanguageNotGiven,
                                      .component_tag = static_cast<uint8_t>(stream.component_tag),
                                      .dmf = in.Bits<uint8_t>(4),
                                      .timing = in.Skip(2).Bits<uint8_t>(2)});
  }
}

/// Two descriptors each fill a part of it.
EpgVideoItem& VideoItemOf(EpgStreamInfo& stream) {
  // Only a detail of another kind is thrown away, so what the first of the two descriptors filled
  // in is still there for the second.
  if (stream.detail.kind != EpgDetailKind::kAvcVideo) stream.detail = {EpgDetailKind::kAvcVideo};
  return stream.detail.video;
}

// Each branch sets the detail for one kind of descriptor, and one it does not know changes
// nothing. The teletext, subtitle, AC-3 and caption branches replace the whole detail, so the last
// of them in the loop wins.
void ApplyDetailDescriptor(const SiDescriptorNode& descriptor, EpgStreamInfo& stream) {
  if (const auto* pages = descriptor.As(dvb::kTeletext)) {
    stream.detail = TeletextDetail(*pages);
  } else if (const auto* subtitles = descriptor.As(dvb::kSubtitling)) {
    stream.detail = SubtitleDetail(*subtitles);
    // The first subtitle entry gives its language to the stream; a later component or language
    // descriptor may still replace it.
    if (!subtitles->empty()) stream.language = stream.detail.subtitles.front().language;
  } else if (const auto* ac3 = descriptor.As(dvb::kAc3)) {
    stream.detail = Ac3Detail(*ac3, 4);
  } else if (const auto* enhanced = descriptor.As(dvb::kEnhancedAc3)) {
    stream.detail = Ac3Detail(*enhanced, 8);
  } else if (const auto* data = descriptor.As(isdb::kDataComponent)) {
    ApplyDataComponent(*data, stream);
  } else if (const auto* control = descriptor.As(isdb::kVideoDecodeControl);
             control && stream.stream_type == kStreamH264) {
    constexpr uint32_t kFormatCount = 7;
    EpgVideoItem& video = VideoItemOf(stream);
    // Counts the formats the other way round: 0 becomes 7 and 6 becomes 1, while values from 7 up
    // give 0.
    video.video_format =
        control->video_encode_format < kFormatCount ? kFormatCount - control->video_encode_format : 0;
    video.still_picture = control->still_picture_flag;
  } else if (const auto* avc = descriptor.As(mpeg2::kAvcVideo)) {
    EpgVideoItem& video = VideoItemOf(stream);
    // The item is assigned as a whole, so the format, which this descriptor lacks, has to be
    // handed over from the old value.
    video = {video.video_format, avc->profile_idc, avc->level_idc, avc->avc_24_hour_picture_flag,
             avc->avc_still_present};
  }
}

EpgStreamInfo DescribeStream(const SiPmtStream& entry) {
  EpgStreamInfo stream{.elementary_pid = entry.elementary_pid, .stream_type = entry.stream_type};
  // The meaning of a data component hangs on the tag, wherever that stands in the loop.
  if (const uint8_t* tag = FindDescriptor(entry.descriptors, dvb::kStreamIdentifier)) stream.component_tag = *tag;
  for (const SiDescriptorNode& descriptor : entry.descriptors) {
    if (const auto* access = descriptor.As(mpeg2::kCa)) {
      stream.scrambled = true;
      stream.ca_pid = access->ca_pid;
    } else if (const auto* component = descriptor.As(dvb::kComponent)) {
      stream.component_info = ComponentWord(*component);
      stream.language = ToLanguageCode(component->language);
    } else if (const auto* languages = descriptor.As(mpeg2::kIso639Language)) {
      if (!languages->empty()) stream.language = ToLanguageCode(languages->front().language);
    } else {
      ApplyDetailDescriptor(descriptor, stream);
    }
  }
  // Must follow the loop, as it drops whatever detail the descriptors gave a stream of any other
  // type. Language, scrambling and component info stay.
  if (stream.stream_type != kStreamPrivateData && stream.stream_type != kStreamH264) stream.detail = {};
  return stream;
}

}  // namespace

// Can be called for one section after another on the same map. A CA PID or rating that this
// section lacks keeps its earlier value, and of several CA descriptors in the outer loop the last
// one counts.
void ApplyPmtSection(const SiPmtSection& pmt, EpgProgramMap& map, const EpgReporter& reporter) {
  map.pcr_pid = pmt.pcr_pid;
  for (const SiDescriptorNode& descriptor : pmt.descriptors) {
    if (const auto* access = descriptor.As(mpeg2::kCa)) map.ca_pid = access->ca_pid;
    if (const auto* ratings = descriptor.As(dvb::kParentalRating)) map.ratings = MakeRatingItems(*ratings);
  }
  for (const SiPmtStream& entry : pmt.streams) {
    // A known PID has its entry replaced in place, even when the list is full; the limit holds
    // back new PIDs only.
    if (auto* known = FindRow(map.streams, &EpgStreamInfo::elementary_pid, uint32_t{entry.elementary_pid})) {
      *known = DescribeStream(entry);
    } else if (reporter.HasRoom(map.streams.size(), EPG_MAX_STREAMS_PER_PROGRAM)) {
      map.streams.push_back(DescribeStream(entry));
    }
  }
}

// Keeps the order of the entries and any country that comes twice.
std::vector<EpgRatingItem> MakeRatingItems(const std::vector<dvb::ParentalRating>& entries) {
  std::vector<EpgRatingItem> items;
  items.reserve(entries.size());
  for (const dvb::ParentalRating& entry : entries)
    items.push_back({ToLanguageCode(entry.country_code), entry.rating});
  return items;
}

}  // namespace zvmp::si
