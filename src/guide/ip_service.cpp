/*
 * Fills IP services and their program lists from a guide store, which is first cast to the kind
 * that the service can read. A DVB-H service looks up its node by index, while an ATSC-M/H service
 * uses records and their schedule entries. Both go through Place for the platform id and locator,
 * and through MakeProgram for their programs. CIPTVService keeps the platform id and passes it on
 * in the locator's trailing_value.
 */
#include "guide/ip_service.h"

#include "framework/locator.h"
#include "platform/format.h"

namespace zvmp {
namespace {

constexpr char16_t kStreamingName[] = u"Streaming CHANNEL %d";
constexpr size_t kLongestRecordText = 255;

template <typename Range>
auto* ItemAt(const Range& items, int32_t index) {
  // The pointer leads to the item itself, so it holds only while the items stay in place.
  return index >= 0 && index < std::ssize(items) ? &items[static_cast<size_t>(index)] : nullptr;
}

const ServiceGuideRecord* RecordAt(const GuideRecordStore* store, int32_t index) {
  return store != nullptr ? ItemAt(store->Records(), index) : nullptr;
}

template <size_t kSize>
std::u16string RecordText(const char (&field)[kSize]) {
  return ToUtf16(FieldText(field)).substr(0, kLongestRecordText);
}

// Neither guide says which program is on the air. An empty text is left out.
ComPtr<ITVProgram> MakeProgram(uint32_t service_key, const LangString& title, const std::u16string& description,
                               ScheduleValues times) {
  const auto program = MakeObject<CTVProgram>();
  program->SetServiceKey(service_key);
  program->SetId1(times.id);
  // The language is recorded only together with a name that was accepted.
  if (Succeeded(program->SetName(title.text.c_str(), LengthOf(title.text))))
    program->SetId2(PackLanguageCode(title.language));
  program->SetDescription(description.c_str(), LengthOf(description));
  // The parameter is a copy, so the caller's state stays as it was. A schedule marked
  // kScheduleLater does not count as present for GuideMonitor.
  times.state = kScheduleLater;
  program->AddSchedule(MakeObject<CTVSchedule>(times).Get());
  return program;
}

}  // namespace

HRESULT CIPTVService::GetLocator(TuneLocator* out) {
  const HRESULT result = CTVService::GetLocator(out);
  if (Succeeded(result)) out->trailing_value = platform_id_;
  return result;
}

HRESULT CIPTVService::SetPrimaryLocator(const TuneLocator* locator) {
  const HRESULT result = CTVService::SetPrimaryLocator(locator);
  // A zero does not overwrite the platform id that is already known.
  if (Succeeded(result) && locator->trailing_value != 0) platform_id_ = locator->trailing_value;
  return result;
}

void CIPTVService::Place(const char16_t* base_text, uint32_t platform_id) {
  // Kept even without a base text. With one, the id goes into both the locator and the text:
  // platform 7 appends "/PLATFORMID=7". A base text without a path leaves the locator alone but
  // still sets the text.
  platform_id_ = platform_id;
  if (base_text == nullptr) return;
  if (const std::u16string path = ParseLocator(base_text).path; !path.empty()) {
    TuneLocator locator = ParseLocatorPath(path);
    locator.trailing_value = platform_id;
    SetPrimaryLocator(&locator);
  }
  SetText3(Format(u"%s/PLATFORMID=%d", base_text, platform_id).c_str(), kMaxLocatorText - 1);
}

// DVB-H.

HRESULT CDVBHTVService::FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) {
  auto* const guide = dynamic_cast<EsgStore*>(store);
  if (base_text == nullptr || guide == nullptr) return E_INVALIDARG;
  // A failure here ends the fill before the ids or programs are touched.
  if (const HRESULT result = Guarded([&] { return FillFromEsg(base_text, *guide, index); }); Failed(result))
    return result;
  SetId1(0);
  SetId2(kNoId);
  // The count is not looked at: CSdpTVService fills without a node, and then no programs are
  // added.
  BuildProgramsFromEsg(store, index);
  return S_OK;
}

HRESULT CDVBHTVService::FillFromEsg(const char16_t* base_text, EsgStore& store, int32_t index) {
  const esg::EsgServiceNode* node = ItemAt(store.services, index);
  if (node == nullptr) return E_FAIL;
  const esg::EsgServiceInfo& info = node->info;
  // A nameless service with number 12 becomes "CHANNEL 12".
  SetChannelName(!info.name.text.empty() ? info.name.text : Format(u"CHANNEL %d", info.number));
  Place(base_text, store.platform_id);
  return S_OK;
}

HRESULT CSdpTVService::FillFromEsg(const char16_t* base_text, EsgStore&, int32_t) {
  SetChannelName(Format(kStreamingName, 0));
  Place(base_text, PlatformId());
  return S_OK;
}

int32_t CDVBHTVService::BuildProgramsFromEsg(ServiceStore* store, int32_t index) {
  const auto* guide = dynamic_cast<EsgStore*>(store);
  const esg::EsgServiceNode* node = guide != nullptr ? ItemAt(guide->services, index) : nullptr;
  if (node == nullptr) return 0;
  Guarded([&] {
    for (const auto& [position, event] : node->schedules) {
      const ScheduleValues times = {event.id, event.start, event.end, event.duration};
      // The service's index in the store serves as the service key of its programs.
      ProgramList().Insert(
          MakeProgram(static_cast<uint32_t>(index), event.title, event.synopsis.text, times).Get());
    }
    return S_OK;
  });
  return static_cast<int32_t>(node->schedules.size());
}

// ATSC-M/H.

HRESULT CATSCMHTVService::FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) {
  const auto* guide = dynamic_cast<GuideRecordStore*>(store);
  if (guide == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    const ServiceGuideRecord* record = RecordAt(guide, index);
    SetId1(record != nullptr ? record->first_id : 0);
    SetId2(kNoId);
    SetNumber(record != nullptr ? record->second_id : kNoId);
    if (record != nullptr) {
      const std::u16string name = RecordText(record->name);
      // The fallback reads back the id and number set above, so it must follow them: first_id 2
      // and second_id 5 give "Streaming CHANNEL 131077", which is 2 << 16 | 5.
      SetChannelName(!name.empty() ? name : Format(kStreamingName, Id1() << 16 | Number()));
    } else {
      // An index without a record still succeeds and leaves a placeholder service.
      SetServiceType(kServiceTypeOther);
      SetAccessState(kAccessFree);
      SetChannelName(u"UNKNOWN");
    }
    Place(base_text, record != nullptr ? guide->PlatformOf(*record) : PlatformId());
    BuildProgramsFromRecords(store, index);
    return S_OK;
  });
}

HRESULT CATSCMHTVService::RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t) {
  const auto* guide = dynamic_cast<GuideRecordStore*>(store);
  if (guide == nullptr || flags == nullptr) return E_POINTER;
  // Tested here because BuildProgramsFromRecords would replace the programs with an empty list for
  // an index past the end.
  if (RecordAt(guide, index) == nullptr) return E_FAIL;
  BuildProgramsFromRecords(store, index);
  return StoreOut(flags, kRefreshedPrograms);
}

int32_t CATSCMHTVService::BuildProgramsFromRecords(ServiceStore* store, int32_t index) {
  const auto* guide = dynamic_cast<GuideRecordStore*>(store);
  if (guide == nullptr || index < 0) return 0;
  // Programs are gathered aside and replace the old ones in one call. A store of another kind or a
  // negative index returns before that and leaves the old list.
  Programs programs;
  Guarded([&] {
    const ServiceGuideRecord* record = RecordAt(guide, index);
    if (record == nullptr) return S_FALSE;
    for (const ServiceGuideScheduleEntry& entry : guide->ScheduleOf(*record)) {
      programs.push_back(MakeProgram(record->second_id, {RecordText(entry.title), MakeLanguageCode("eng")},
                                     RecordText(entry.description),
                                     {.start = entry.start, .end = entry.end, .duration = entry.duration}));
    }
    return S_OK;
  });
  const auto count = static_cast<int32_t>(programs.size());
  ReplacePrograms(std::move(programs));
  return count;
}

}  // namespace zvmp
