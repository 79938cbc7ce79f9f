/*
 * Gives a CMMB service its locator text, components and programmes. The text is composed from the
 * first locator and the ids, and the components follow from the service type. For the programmes,
 * the packed ids are taken apart to ask the ESG decoder, and each record it returns becomes a
 * programme with one schedule.
 */
#include "guide/cmmb_service.h"

#include "framework/time_span.h"
#include "platform/calendar.h"
#include "platform/format.h"
#include "zvmp/media_subtypes.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp {
namespace {

constexpr uint32_t kDataServiceClass = 7;
constexpr uint32_t kKhzPerMhz = 1000;

SYSTEMTIME GetEndTime(const SYSTEMTIME& start, uint32_t seconds) {
  const auto begin = platform::SystemTimeToFileTime(start);
  if (!begin) return {};
  // Goes through file time so that the date carries: 23:30 plus 3600 seconds ends at 00:30 on the
  // next day. A time that cannot be converted gives a zeroed record.
  return platform::FileTimeToSystemTime(platform::AddToFileTime(*begin, std::chrono::seconds(seconds)))
      .value_or(SYSTEMTIME{});
}

ComPtr<ITVProgram> MakeProgram(const CmmbProgramRecord& record) {
  const auto program = MakeObject<CTVProgram>();
  const std::u16string name(FieldText(record.name));
  program->SetServiceKey(record.service_key);
  program->SetId1(record.id);
  program->SetName(name.c_str(), LengthOf(name));
  const SYSTEMTIME start = record.start.ToSystemTime();
  const ScheduleValues times = {record.id, start, GetEndTime(start, record.duration),
                                SecondsToTime(record.duration), kScheduleLater};
  program->AddSchedule(MakeObject<CTVSchedule>(times).Get());
  return program;
}

}  // namespace

HRESULT CCMMBTVService::GetText3(char16_t* buffer, uint32_t* length) {
  return Guarded([&] {
    // Held while the text is both renewed and read, so that calls on two threads cannot mix their
    // texts. Without a locator the stored text is left as it is.
    const CAutoLock lock(text_lock_);
    if (const auto place = FirstLocator()) {
      const std::u16string text =
          place->kind == LocatorKind::kName
              ? Format(u"CMMB://\"%s\"/?%d/%d/%d", place->Text(), Id1(), Id2(), Number())
              : Format(u"CMMB://%dKHz/%dKHz/?%d/%d/%d", place->Word(0), place->Word(1), Id1(), Id2(), Number());
      SetText3(text.c_str(), kMaxLocatorText - 1);
    }
    return WithServiceReading::GetText3(buffer, length);
  });
}

HRESULT CCMMBTVService::SetServiceType(uint32_t service_class) {
  return WithServiceSetup::SetServiceType(service_class == kDataServiceClass ? kServiceTypeData
                                                                             : ServiceTypeOfClass(service_class));
}

HRESULT CCMMBTVService::GetLocatorWord(size_t index, uint32_t* out) const {
  if (out == nullptr) return E_POINTER;
  *out = 0;
  const auto place = FirstLocator();
  // No locator is a success with 0, but a locator that is not a frequency fails, also with 0 in
  // `*out`.
  if (!place) return S_OK;
  return place->kind == LocatorKind::kFrequency ? StoreOut(out, place->Word(index)) : E_FAIL;
}

HRESULT CCMMBTVService::IsDifferent(IUnknown* other) {
  if (other == nullptr) return E_INVALIDARG;
  const auto service = Query<ICMMBTVService>(other);
  if (!service) return E_POINTER;
  const auto place = FirstLocator();
  // S_OK stands for the same service and S_FALSE for a different one. Without a locator this
  // service matches none, not even itself.
  const bool same = place && place->Word(0) == ValueOf(*service, &ICMMBTVService::GetFrequency) &&
                    place->Word(1) == ValueOf(*service, &ICMMBTVService::GetSecondFrequency) &&
                    Number() == ValueOf(*service, &ICMMBTVService::GetNumber);
  return same ? S_OK : S_FALSE;
}

HRESULT CCMMBTVService::BuildComponents() {
  const bool has_video = ServiceType() == kServiceTypeTv;
  if (!has_video && ServiceType() != kServiceTypeRadio) return E_UNEXPECTED;
  return Guarded([&] {
    const auto add = [this](const ComponentValues& values) {
      ComponentList().Items().Insert(MakeObject<CComponent>(values).Get());
    };
    if (has_video) add({.type = ComponentTypeValues{ComponentCategory::kVideo, MEDIASUBTYPE_H264}});
    add({.type =
             ComponentTypeValues{ComponentCategory::kAudio, has_video ? MEDIASUBTYPE_AAC : MEDIASUBTYPE_CMMBAudio3},
         .selection = kComponentSelected,
         .name = u"chi",
         .stated_name_length = 4});
    return MarkDefaultComponents();
  });
}

HRESULT CCMMBTVService::BuildPrograms(IUnknown* esg) {
  if (esg == nullptr) return E_INVALIDARG;
  const auto decoder = Query<ICmmbEsgControl>(esg);
  if (!decoder) return E_NOINTERFACE;
  return Guarded([&] {
    // A frequency of 666000 kHz becomes 666, and an Id2 of 0x00120003 gives network 0x12 and
    // multiplex 3.
    const CmmbMultiplexKey multiplex = {FrequencyKhz() / kKhzPerMhz, Id2() >> kCmmbUpperIdShift,
                                        Id2() & kCmmbMultiplexIdMask};
    uint32_t count = 0;
    HRESULT result = decoder->GetProgramCount(multiplex, ServiceId(), &count);
    if (Failed(result)) return result;
    Programs programs;
    // Stops at the first record that fails. The programmes read up to then still replace the old
    // ones, and the failure is returned; a failed count leaves the old ones in place.
    for (uint32_t i = 0; i < count && Succeeded(result); ++i) {
      CmmbProgramRecord record;
      result = decoder->GetProgram(multiplex, ServiceId(), i, &record);
      if (Succeeded(result)) programs.push_back(MakeProgram(record));
    }
    ReplacePrograms(std::move(programs));
    return result;
  });
}

}  // namespace zvmp
