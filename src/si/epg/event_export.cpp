#include "si/epg/event_export.h"

#include "framework/time_span.h"
#include "si/epg/event_store.h"
#include "si/epg/genre.h"
#include "si/epg/program_map.h"

namespace zvmp::si {
namespace {

constexpr uint32_t kAribAudioComponent = 0x1000;
/// By the three bits of sampling_rate (ARIB STD-B10, 6.2.26).
constexpr uint32_t kSamplingRatesHz[8] = {0, 16'000, 22'050, 24'000, 0, 32'000, 44'100, 48'000};

EpgAudioComponentItem MakeAudioComponent(const isdb::AudioComponent& audio) {
  return {.component = kAribAudioComponent + audio.component_type,
          .component_tag = audio.component_tag,
          .stream_type = audio.stream_type,
          .es_multi_lingual = audio.es_multi_lingual_flag,
          .main_component = audio.main_component_flag,
          .quality_indicator = audio.quality_indicator,
          .sampling_rate_hz = kSamplingRatesHz[audio.sampling_rate],
          .language = ToLanguageCode(audio.language),
          .second_language = ToLanguageCode(audio.language_2)};
}

// ARIB STD-B24, volume 1, part 3, 9.6.2. A selector of another size is some other data component's.
std::vector<EpgCaptionLanguage> ReadCaptionLanguages(ByteSpan selector) {
  constexpr size_t kEntrySize = 4;
  BitReader in(selector);
  const size_t count = in.U8();
  if (in.BytesLeft() != count * kEntrySize) return {};
  std::vector<EpgCaptionLanguage> languages(count);
  for (EpgCaptionLanguage& entry : languages) {
    entry.language_tag = in.Bits<uint8_t>(3);
    entry.dmf = in.Skip(1).Bits<uint8_t>(4);
    entry.language = ToLanguageCode(in.U24());
  }
  return languages;
}

/// The first text of each descriptor_number, joined. Each piece has its own character-table selector.
LangString JoinExtendedTexts(ByteSpan loop, const EpgTextDecoder& texts) {
  constexpr size_t kMostPieces = 16;  // descriptor_number has four bits.
  // Where each piece's descriptor begins in the loop: a small table to clear for every event.
  std::array<const uint8_t*, kMostPieces> places{};
  size_t piece_count = 0;
  SiForEachDescriptor(loop, [&](ByteSpan descriptor) {
    const std::optional<dvb::ExtendedEventText> piece = dvb::ViewExtendedEvent(descriptor);
    if (!piece) return;
    if (piece_count == 0) piece_count = piece->last_descriptor_number + 1u;
    if (piece->descriptor_number >= piece_count || piece->text.empty()) return;
    if (const uint8_t*& place = places[piece->descriptor_number]; place == nullptr) place = descriptor.data();
  });
  LangString joined;
  for (const uint8_t* place : std::span(places).first(piece_count)) {
    if (place == nullptr) continue;
    const dvb::ExtendedEventText piece = *dvb::ViewExtendedEvent(loop.subspan(place - loop.data()));
    LangString decoded = texts.MakeLangString(piece.text, ToLanguageCode(piece.language));
    if (joined.text.empty()) {
      joined = std::move(decoded);
    } else {
      joined.text += decoded.text;
    }
  }
  return joined;
}

template <typename Record>
constexpr uint8_t TagOf(SiDescriptorKind<Record> kind) {
  return static_cast<uint8_t>(kind.key);
}

/// What an event takes from its descriptors through their nodes: the rest are read straight into their records.
constexpr uint32_t kOtherEventDescriptors[] = {dvb::kComponent.key, isdb::kAudioComponent.key,
                                               isdb::kDataContent.key};

bool IsOtherEventDescriptor(uint8_t tag) {
  return std::ranges::any_of(kOtherEventDescriptors,
                             [tag](uint32_t key) { return static_cast<uint8_t>(key) == tag; });
}

void ApplyContents(const std::vector<dvb::Content>& contents, const EpgTextDecoder& texts, EpgEventInfo& info) {
  const dvb::Content first = contents.empty() ? dvb::Content{} : contents.front();
  info.content = static_cast<uint32_t>(first.content_nibble_level_1 << 12 | first.content_nibble_level_2 << 8 |
                                       first.user_byte);
  info.genre_text = GenreText(contents, texts.preferred_language);
}

void ApplyEventDescriptor(const SiDescriptorNode& descriptor, const EpgTextDecoder& texts, EpgEventInfo& info) {
  if (const auto* component = descriptor.As(dvb::kComponent)) {
    const LanguageCode language = ToLanguageCode(component->language);
    info.components.push_back({ComponentWord(*component), component->component_tag, language,
                               texts.MakeLangString(component->text, language)});
  } else if (const auto* audio = descriptor.As(isdb::kAudioComponent)) {
    info.audio_components.push_back(MakeAudioComponent(*audio));
  } else if (const auto* data = descriptor.As(isdb::kDataContent)) {
    info.data_contents.push_back({data->entry_component, ReadCaptionLanguages(data->selector),
                                  texts.MakeLangString(data->text, ToLanguageCode(data->language))});
  }
}

// Straight from the loop as sent: the texts are decoded where they lie, and only the descriptors that the list
// takes are read. A loop that overruns gives nothing, as it would to the descriptor loop's parser.
void ApplyEventDescriptors(ByteSpan loop, const EpgTextDecoder& texts, EpgEventInfo& info,
                           std::vector<dvb::ShortEventText>& titles) {
  FindTitles(loop, titles);
  for (const dvb::ShortEventText& title : titles) {
    if (info.titles.size() == kMostTitles) break;
    info.titles.push_back(texts.MakeLangString(title.name, ToLanguageCode(title.language)));
    info.short_texts.push_back(texts.MakeLangString(title.text, ToLanguageCode(title.language)));
  }
  info.extended_text = JoinExtendedTexts(loop, texts);
  SiForEachDescriptor(loop, [&](ByteSpan bytes) {
    switch (bytes[0]) {
      case TagOf(dvb::kContent):
        if (const auto contents = dvb::ReadContentDescriptor(bytes)) ApplyContents(*contents, texts, info);
        return;
      case TagOf(dvb::kParentalRating):
        if (const auto ratings = dvb::ReadParentalRatingDescriptor(bytes)) info.ratings = MakeRatingItems(*ratings);
        return;
    }
    if (!IsOtherEventDescriptor(bytes[0])) return;
    if (const std::optional<SiDescriptorNode> descriptor = SiParseDescriptor(bytes, kDvbAndIsdbDescriptors))
      ApplyEventDescriptor(*descriptor, texts, info);
  });
}

// Into the list's new entry, which is not moved after.
void FillEventInfo(const EpgEventRecord& event, EpgEventKind kind, const ExportStyle& style,
                   std::vector<dvb::ShortEventText>& titles, EpgEventInfo& info) {
  info.event_id = event.event_id;
  info.kind = kind;
  info.start = style.shift.ToLocal(event.start);
  info.end = style.shift.ToLocal(event.End());
  info.duration = SecondsToTime(event.duration);
  info.scrambled = event.free_ca_mode;
  if (event.atsc) {
    info.titles = event.atsc->titles;
    info.short_texts = event.atsc->descriptions;
    info.short_texts.resize(info.titles.size());
  } else {
    ApplyEventDescriptors(event.descriptors, style.texts, info, titles);
  }
}

}  // namespace

EpgEventList ExportEvents(const ServiceEvents& events, const ExportStyle& style) {
  struct Entry {
    BroadcastTime start;
    uint32_t arrival;
    EpgEventKind kind;
    const EpgEventRecord* event;
  };
  const auto& [present, following] = events.CurrentPair();
  const auto repeats = [](const EpgEventRecord& event, const std::optional<EpgEventRecord>& other) {
    return other && other->event_id == event.event_id && other->start == event.start;
  };
  std::vector<Entry> entries;
  if (present) entries.push_back({present->start, 0, EpgEventKind::kPresent, &*present});
  if (following && !repeats(*following, present))
    entries.push_back({following->start, 0, EpgEventKind::kFollowing, &*following});
  for (const auto& [id, event] : events.ScheduleEvents()) {
    if (repeats(event, present) || repeats(event, following)) continue;
    entries.push_back({event.start, event.arrival, EpgEventKind::kSchedule, &event});
  }
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    return std::tie(a.start, b.kind, b.arrival) < std::tie(b.start, a.kind, a.arrival);
  });

  EpgEventList list;
  list.reserve(entries.size());
  std::vector<dvb::ShortEventText> titles;  // For every event in turn.
  for (const Entry& entry : entries) FillEventInfo(*entry.event, entry.kind, style, titles, list.emplace_back());
  return list;
}

}  // namespace zvmp::si
