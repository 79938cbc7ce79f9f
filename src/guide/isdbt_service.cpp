/*
 * Numbers an ISDB-T service from its service_id and remote-control key, and derives its extra
 * locators, components, program texts and PID list from the SI tables. A filled table session and
 * a locator text both end in ApplyNumbering, which stores the channel number and the segment kind
 * that the text, the properties and the comparison read later. The language of the country picks
 * the rule, and only Japanese and Portuguese have one. A service without a rule keeps the number
 * it had.
 */
#include "guide/isdbt_service.h"

#include "framework/containers.h"
#include "guide/isdbt_numbering.h"
#include "guide/ts_components.h"
#include "platform/format.h"

namespace zvmp {
namespace {

// ARIB STD-B10: stream_content << 8 | component_type.
struct VideoFormat {
  uint32_t code;
  std::u16string_view name;
};
// 0x1B3, for example, is stream_content 1 and component_type 0xB3. VideoFormatName leaves codes
// that are not listed to the base class.
constexpr VideoFormat kAribVideoComponentTypeNames[] = {
    {0x101, u"480I 4:3"},  {0x103, u"480I 16:9"},  {0x104, u"480I UltraWide"},   //
    {0x1A1, u"480P 4:3"},  {0x1A3, u"480P 16:9"},  {0x1A4, u"480P UltraWide"},   //
    {0x1B1, u"1080I 4:3"}, {0x1B3, u"1080I 16:9"}, {0x1B4, u"1080I UltraWide"},  //
    {0x1C1, u"720P 4:3"},  {0x1C3, u"720P 16:9"},  {0x1C4, u"720P UltraWide"},   //
    {0x1D1, u"240P 4:3"},  {0x1D3, u"240P 16:9"},  {0x1D4, u"240P UltraWide"},
};

// PAT, NIT, SDT, EIT, TOT, the one-segment EIT, and SDTT.
constexpr uint32_t kIsdbtFixedPids[] = {0x00, 0x10, 0x11, 0x12, 0x14, 0x27, 0x28};

// ISO/IEC 13818-6 types B, C and D.
constexpr uint32_t kDsmccStreamTypes[] = {0x0B, 0x0C, 0x0D};

// The digits after the dot of a channel text.
constexpr uint32_t kMinorNumbers = 100;

bool SameIds(const CTSTVService& a, const CTSTVService& b) { return a.Id1() == b.Id1() && a.Id2() == b.Id2(); }

// Compares PIDs in list order, so the same PIDs in another order count as different. Other
// categories, such as DSM-CC, are not looked at, and two services with nothing in these six are
// equal.
bool SameComponents(const CTSTVService& a, const CTSTVService& b) {
  using enum ComponentCategory;
  const auto pid = [](const ComPtr<CComponent>& component) { return ValueOf(*component, &IComponent::GetPid); };
  return std::ranges::all_of(
      std::array{kVideo, kAudio, kText, kSubtitle, kCaption, kSuperimpose}, [&](auto category) {
        return std::ranges::equal(a.Components(category), b.Components(category), {}, pid, pid);
      });
}

}  // namespace

// Read once, so the value tested is the value returned. A Japanese type of 1 or 2 leaves the kind
// unknown; then PMT PID 0x1FC8 gives one-segment and 0x1FD0 full-segment.
uint32_t CIsdbtTVService::SegmentKind() const {
  if (const uint32_t kind = segment_kind_; kind != kSegmentUnknown) return kind;
  const uint32_t pid = PmtPid();
  return pid >= isdbt::kFirstOneSegmentPmtPid && pid <= isdbt::kLastOneSegmentPmtPid ? kSegmentOne : kSegmentFull;
}

// A Japanese 11 reads 011. A Brazilian 5031 is divided by 1000 and reads 05.31, which drops the
// hundreds, always 0 there as the type is at most 3. Any other number is divided by 100, so 1203
// reads 12.03.
std::u16string CIsdbtTVService::ChannelText() const {
  const uint32_t number = ChannelNumber();
  if (three_digit_number_ != kNotSet) return Format(u"%.3u", number);
  return Format(u"%.2u.%.2u", number / (numbered_in_brazil_ ? isdbt::kBrazilNumbersPerKey : kMinorNumbers),
                number % kMinorNumbers);
}

HRESULT CIsdbtTVService::GetProperty(const GUID& id, void* value, uint32_t* size) {
  if (id == ISDBTSegmentKind) return StoreWord(SegmentKind(), value, size) ? S_OK : E_INVALIDARG;
  return id == ISDBTServiceOrder && StoreWord(service_order_, value, size)
             ? S_OK
             : TsStandardService::GetProperty(id, value, size);
}

// A segment kind stored here holds until ApplyNumbering next finds a rule, and storing
// kSegmentUnknown hands the choice back to the PMT's PID. A value that TakeWord refuses goes on to
// the base class.
HRESULT CIsdbtTVService::SetProperty(const GUID& id, const void* value, uint32_t size) {
  if (id == ISDBTServiceOrder && TakeWord(service_order_, value, size)) return S_OK;
  if (id == ISDBTSegmentKind && TakeWord(segment_kind_, value, size)) return S_OK;
  return TsStandardService::SetProperty(id, value, size);
}

HRESULT CIsdbtTVService::SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) {
  const HRESULT result = CTSTVService::SetLocatorText(text, country_code, key_id);
  const auto language = LookupCountry(country_code);
  if (Succeeded(result) && language && Number() != kNoId) ApplyNumbering(*language, key_id);
  return result;
}

void CIsdbtTVService::ApplyNumbering(const LanguageCode& language, uint32_t key_id) {
  const std::string_view letters(language.data(), language.size() - 1);
  const uint32_t service_id = Number();
  isdbt::Numbering numbering;
  if (EqualsNoCase(letters, "jpn")) {
    // Service_id 0x0408 with key 1 has type 0 and digit 1: number 11, area code 2, subcode 1.
    // Service_id 0x0588 has type 3 and gets 611.
    numbering = isdbt::NumberInJapan(service_id, key_id);
    three_digit_number_ = static_cast<int32_t>(numbering.channel_number);
    area_code_ = isdbt::AreaCode(service_id);
    service_subcode_ = isdbt::ServiceSubcode(service_id);
  } else if (EqualsNoCase(letters, "por")) {
    // Service_id 0x18 with key 5 has type 3 and digit 1: 5 * 1000 + 3 * 10 + 1 = 5031.
    numbering = isdbt::NumberInBrazil(service_id, key_id);
    numbered_in_brazil_ = true;
  } else {
    return;
  }
  SetChannelNumber(numbering.channel_number);
  segment_kind_ = numbering.segment_kind;
}

void CIsdbtTVService::OnFilled(const si::CSiTableSession& session, const si::EpgServiceInfo& info,
                               const std::optional<TuneLocator>&) {
  const si::EpgTsInfo* const stream = session.GetTransportStream();
  if (stream == nullptr) return;
  ApplyNumbering(session.Language(), stream->remote_control_key_id);
  if (OwnName(info).empty()) SetText2(stream->name.text.c_str(), LengthOf(stream->name.text));

  std::optional<TuneLocator> locator = FirstLocator();
  if (!locator || locator->kind != LocatorKind::kFrequency) return;
  for (const uint32_t frequency : stream->frequencies_khz) {
    // The same copy of the first locator is reused; only word 0 changes, so everything else in the
    // added locators equals the first.
    locator->SetWord(0, frequency);
    AddLocator(&*locator);
  }
}

// A carousel's stream is a DSM-CC component, and no component of an unknown kind besides.
std::vector<ComponentValues> CIsdbtTVService::ComponentsOf(const si::EpgServiceInfo& info) const {
  std::vector<ComponentValues> components;
  components.reserve(info.streams.size());
  for (const auto& stream : info.streams) {
    ComponentValues& component = components.emplace_back(BuildComponent(stream, info.key, info.pcr_pid));
    if (ContainsValue(kDsmccStreamTypes, stream.stream_type))
      component.type = ComponentTypeValues{ComponentCategory::kDsmcc};
  }
  return components;
}

std::u16string_view CIsdbtTVService::VideoFormatName(uint32_t code) const {
  const auto* const format = FindRow(kAribVideoComponentTypeNames, &VideoFormat::code, code);
  return format != nullptr ? format->name : CTSTVService::VideoFormatName(code);
}

void CIsdbtTVService::ExtendProgram(CTVProgram& program, const si::EpgEventInfo& event) const {
  // Only the first component names the format. The view is copied into a string because SetText3
  // gets no length and a view need not end in a null.
  if (!event.components.empty())
    program.SetText3(std::u16string(VideoFormatName(event.components.front().component)).c_str());

  // The first data content with caption languages supplies the whole list; later ones are ignored.
  const auto captions = std::ranges::find_if(
      event.data_contents, [](const auto& content) { return !content.caption_languages.empty(); });
  if (captions == event.data_contents.end()) return;
  std::vector<uint32_t> languages;
  for (const auto& caption : captions->caption_languages) languages.push_back(PackLanguageCode(caption.language));
  const ProgramValues values = {static_cast<uint32_t>(languages.size()), languages.data()};
  program.SetValues(&values);
}

std::vector<uint32_t> CIsdbtTVService::PidList() {
  std::vector<uint32_t> pids(std::begin(kIsdbtFixedPids), std::end(kIsdbtFixedPids));
  // Drops unknown and repeated PIDs, so a PCR PID shared by several components is listed once.
  const auto add = [&pids](uint32_t pid) {
    if (pid != kNoId && !ContainsValue(pids, pid)) pids.push_back(pid);
  };
  if (const uint32_t pmt_pid = PmtPid(); pmt_pid != kNoId) {
    add(pmt_pid);
  } else {
    // With no PMT PID known, all eight that a one-segment PMT can have are listed.
    for (uint32_t pid = isdbt::kFirstOneSegmentPmtPid; pid <= isdbt::kLastOneSegmentPmtPid; ++pid) add(pid);
  }
  if (const auto session = Session()) add(session->NitPid());
  for (const auto& component : Components()) {
    add(ValueOf(*component, &IComponent::GetPcrPid));
    add(ValueOf(*component, &IComponent::GetPid));
  }
  return pids;
}

uint32_t CIsdbtTVService::RelationTo(ITVService& other) {
  const auto ts = Query<CTSTVService>(&other);
  if (!ts || !SameIds(*this, *ts)) return kRelationNone;
  const auto peer = Query<CIsdbtTVService>(&other);
  // Tested before the components, since a pair such as 11 and 611 is a partner whatever its PIDs
  // are. kNotSet is negative, so a service without a Japanese number skips this.
  if (three_digit_number_ > 0 && peer && isdbt::IsOneSegPair(three_digit_number_, peer->three_digit_number_)) {
    return kRelationSegmentPartner;
  }
  return SameComponents(*this, *ts) ? kRelationSameContent : kRelationNone;
}

HRESULT CIsdbtTVService::CompareService(uint32_t* relation, ITVService* other) {
  if (relation == nullptr || other == nullptr) return E_POINTER;
  *relation = kRelationNone;
  Guarded([&] { return StoreOut(relation, RelationTo(*other)); });
  return E_NOTIMPL;
}

HRESULT CIsdbtTVService::GetLocatorAt(uint32_t index, TuneLocator* out) {
  if (out == nullptr) return E_POINTER;
  const auto locator = LocatorAt(index);
  return locator ? StoreOut(out, *locator) : E_FAIL;
}

}  // namespace zvmp
