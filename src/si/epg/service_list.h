// The services and events of one multiplex, as copied out of the EPG parser. Texts are decoded and times are local.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bytes.h"
#include "si/epg/epg_types.h"

namespace zvmp::si {

struct EpgRatingItem {
  LanguageCode country_code = {};
  uint32_t rating = 0;
};

// Streams.

/// What a stream's descriptors say that it carries.
enum class EpgDetailKind : uint32_t {
  kNone = 0,
  kTeletext = 1,
  kSubtitles = 2,
  kAc3 = 3,
  kCaption = 4,
  kSuperimpose = 5,
  kAvcVideo = 6,
};

struct EpgTeletextItem {
  LanguageCode language = {};
  uint32_t teletext_type = 0;
  uint8_t magazine_number = 0;
  uint8_t page_number = 0;
};

/// Handed on as it lies, as a subtitle component's data block.
struct EpgSubtitleItem {
  LanguageCode language = {};
  uint32_t subtitling_type = 0;
  uint16_t composition_page_id = 0;
  uint16_t ancillary_page_id = 0;
};
static_assert(sizeof(EpgSubtitleItem) == 12);

struct EpgAc3Item {
  uint8_t flags = 0;  ///< The descriptor's flags, component_type_flag lowest.
  uint8_t component_type = 0;
  uint8_t bsid = 0;
  uint8_t mainid = 0;
};

struct EpgCaptionItem {
  LanguageCode language = {};
  uint8_t component_tag = 0;
  uint8_t dmf = 0;
  uint8_t timing = 0;
};

struct EpgVideoItem {
  uint32_t video_format = 0;  ///< 7 down to 1 for video_encode_format 0 to 6; else 0.
  uint8_t profile_idc = 0;
  uint8_t level_idc = 0;
  bool avc_24_hour_picture = false;
  bool still_picture = false;
};

/// Only the member that belongs to `kind` is filled.
struct EpgStreamDetail {
  EpgDetailKind kind = EpgDetailKind::kNone;
  std::vector<EpgTeletextItem> teletext;
  std::vector<EpgSubtitleItem> subtitles;
  EpgAc3Item ac3;
  std::vector<EpgCaptionItem> captions;  ///< Also for superimposed text.
  EpgVideoItem video;
};

/// The values of stream_type that the library tells apart.
enum StreamType : uint8_t {
  kStreamMpeg1Video = 0x01,
  kStreamMpeg2Video = 0x02,
  kStreamMpeg1Audio = 0x03,
  kStreamMpeg2Audio = 0x04,
  kStreamPrivateData = 0x06,
  kStreamAacAdts = 0x0F,
  kStreamMpeg4Video = 0x10,
  kStreamAacLatm = 0x11,
  kStreamH264 = 0x1B,
  kStreamVideo42 = 0x42,
  kStreamVideo43 = 0x43,
  kStreamAc3 = 0x81,
};

struct EpgStreamInfo {
  uint32_t elementary_pid = 0;
  uint32_t stream_type = 0;
  uint32_t component_tag = 0;
  EpgStreamDetail detail;  ///< Only for `kStreamPrivateData` and `kStreamH264`.
  LanguageCode language = {};
  bool scrambled = false;
  uint32_t ca_pid = 0;
  uint32_t component_info = 0;  ///< stream_content * 256 + component_type.
};

// Events.

/// A DVB component_descriptor.
struct EpgComponentItem {
  uint32_t component = 0;  ///< stream_content * 256 + component_type.
  uint32_t component_tag = 0;
  LanguageCode language = {};
  LangString text;
};

/// An ARIB audio_component_descriptor.
struct EpgAudioComponentItem {
  uint32_t component = 0;  ///< 0x1000 + component_type.
  uint32_t component_tag = 0;
  uint32_t stream_type = 0;
  bool es_multi_lingual = false;
  bool main_component = false;
  uint8_t quality_indicator = 0;
  uint32_t sampling_rate_hz = 0;
  LanguageCode language = {};
  LanguageCode second_language = {};
};

struct EpgCaptionLanguage {
  LanguageCode language = {};
  uint8_t language_tag = 0;
  uint8_t dmf = 0;
};

/// An ARIB data_content_descriptor.
struct EpgDataContentItem {
  uint32_t entry_component = 0;
  std::vector<EpgCaptionLanguage> caption_languages;
  LangString text;
};

enum class EpgEventKind : uint32_t { kPresent = 1, kFollowing = 2, kSchedule = 3 };

struct EpgEventInfo {
  uint32_t event_id = 0;
  EpgEventKind kind = EpgEventKind::kSchedule;
  SYSTEMTIME start;  ///< All zero when the broadcast does not know it, and the end with it.
  SYSTEMTIME end;
  SYSTEMTIME duration;
  bool scrambled = false;
  std::vector<LangString> titles;       ///< One for each language; a text may be empty.
  std::vector<LangString> short_texts;  ///< As many as titles.
  LangString extended_text;
  std::vector<EpgRatingItem> ratings;
  uint32_t content = 0;   ///< The first content entry: level 1, level 2 and the user's byte, from bit 15 down.
  LangString genre_text;  ///< A line for each content entry; empty without any.
  std::vector<EpgComponentItem> components;
  std::vector<EpgAudioComponentItem> audio_components;
  std::vector<EpgDataContentItem> data_contents;
};

/// In order of start.
using EpgEventList = std::vector<EpgEventInfo>;

// Services.

enum class EpgServiceClass : uint32_t {
  kUnknown = 0,
  kTv = 1,
  kRadio = 2,
  kOther = 4,
  kOtherVideo = 5,  ///< Sound with a picture in a less usual coding.
};

enum class EpgLogoKind : uint32_t { kNone = 0, kCharacters = 100, kPngImage = 201 };

struct EpgLogo {
  EpgLogoKind kind = EpgLogoKind::kNone;
  LangString characters;
  Bytes image;
};

struct EpgServiceInfo {
  uint32_t key = 0;  ///< See `MakeServiceKey`.
  uint32_t program_number = 0;
  std::vector<LangString> names;  ///< A text may be empty.
  uint32_t service_type = 0;      ///< In the DVB coding.
  EpgServiceClass service_class = EpgServiceClass::kUnknown;
  uint32_t channel_number = 0;  ///< The logical channel number; in ATSC, major * 1000 + minor.
  uint32_t pmt_pid = kUnknownPid;
  uint32_t pcr_pid = 0;
  bool scrambled = false;
  uint32_t ca_pid = 0;
  std::vector<EpgRatingItem> ratings;
  std::vector<EpgStreamInfo> streams;
  EpgLogo logo;
};

struct EpgServiceNode {
  EpgServiceInfo info;
  /// Never null. Successive lists share it for as long as the service's events are the same.
  std::shared_ptr<const EpgEventList> events;
};

struct EpgTsInfo {
  LangString name;  ///< The decimal id when the broadcast gives none.
  uint32_t transport_stream_id = 0;
  uint32_t original_network_id = 0;  ///< 0xFFFF while no table has described the stream.
  uint32_t remote_control_key_id = 0;
  std::vector<uint32_t> frequencies_khz;
};

/// A snapshot, which nothing in the parser refers to.
struct EpgServiceList {
  std::optional<EpgTsInfo> transport_stream;  ///< Nothing while the acquisition allows no list.
  std::vector<EpgServiceNode> services;       ///< Every program whose PMT has come.
  EpgState state = EpgState::kCreated;
};

}  // namespace zvmp::si
