/*
 * Reads the broadcast clock from TDT, TOT and STT sections and reports it as local time. Each time
 * becomes seconds since 1601, and ReportTime adds a shift when it notifies. TOT and STT sections
 * also bring offsets that feed this shift, so these are stored before the time is reported.
 */
#include "si/epg/time_store.h"

#include "framework/bit_reader.h"
#include "platform/calendar.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/crc32.h"
#include "si/sidecoder/dvb_descriptors.h"
#include "si/sidecoder/tables.h"

namespace zvmp::si {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kDaysFrom1601ToMjd0 = 94'187;
constexpr int64_t kGpsEpochMjd = 44'244;  // 1980-01-06.
constexpr uint32_t kUnknownMjd = 0xFFFF;
constexpr uint32_t kUnknownBcdTime = 0xFFFFFF;

// Looks at the lowest two digits only, so callers shift a pair down without masking: 0x1245 gives
// 45.
constexpr uint32_t FromBcd(uint32_t digits) { return (digits >> 4 & 0xF) * 10 + (digits & 0xF); }
constexpr BroadcastTime StartOfDay(int64_t mjd) { return (kDaysFrom1601ToMjd0 + mjd) * kSecondsPerDay; }

TimeShift TimeZoneShift() {
  return {static_cast<int32_t>(-std::chrono::seconds(platform::TimeZoneBias()).count())};
}

}  // namespace

BroadcastTime MjdBcdToTime(const SiDateTime& time) {
  BitReader in(time);
  const uint32_t mjd = in.U16();
  const uint32_t time_of_day = in.U24();
  // Both fields must be all ones to count as unknown. A real date with an all-ones time yields the
  // start of that day.
  if (mjd == kUnknownMjd && time_of_day == kUnknownBcdTime) return kUnknownTime;
  return StartOfDay(mjd) + BcdToSeconds(time_of_day);
}

// 0x124530 is 12:45:30, so (12 * 60 + 45) * 60 + 30 = 45930.
uint32_t BcdToSeconds(uint32_t hours_minutes_seconds) {
  if (hours_minutes_seconds == kUnknownBcdTime) return 0;
  return (FromBcd(hours_minutes_seconds >> 16) * 60 + FromBcd(hours_minutes_seconds >> 8)) * 60 +
         FromBcd(hours_minutes_seconds);
}

BroadcastTime GpsToTime(uint32_t gps_seconds) { return StartOfDay(kGpsEpochMjd) + gps_seconds; }

SYSTEMTIME TimeShift::ToLocal(BroadcastTime time) const {
  if (time == kUnknownTime) return {};
  const FILETIME local = platform::AddToFileTime(0, std::chrono::seconds(time + seconds));
  return platform::FileTimeToSystemTime(local).value_or(SYSTEMTIME{});
}

TimeStore::TimeStore(const StandardRules& rules, EpgLocale& locale, const EpgReporter& reporter)
    : rules_(rules),
      locale_(locale),
      reporter_(reporter),
      time_zone_(rules.IsIsdb() ? TimeShift{} : TimeZoneShift()) {}

StoreResult TimeStore::StoreTDT(ByteSpan section) {
  // A TDT has no CRC field, so there is none to check.
  SiTdtSection tdt;
  if (SiParseTDT(section, tdt) == kSiParseFailed) return StoreResult::kUnusable;
  return ReportTime(MjdBcdToTime(tdt.utc_time), LocalShift());
}

StoreResult TimeStore::StoreTOT(ByteSpan section) {
  // Run over a whole section, its own CRC field included, the sum is zero if intact.
  if (SiCrc32(section) != 0) return StoreResult::kBadCrc;
  SiTotSection tot;
  if (SiParseTOT(section, tot) == kSiParseFailed) return StoreResult::kUnusable;

  // A DVB TOT without this descriptor leaves the earlier region and offset in force.
  const auto* entries = FindDescriptor(tot.descriptors, dvb::kLocalTimeOffset);
  if (entries != nullptr && !entries->empty()) {
    const dvb::LocalTimeOffset& entry = entries->front();
    locale_.SetRegion(ToLanguageCode(entry.country_code));
    SetTotOffset({.polarity = entry.polarity,
                  .hours = FromBcd(entry.local_time_offset >> 8),
                  .minutes = FromBcd(entry.local_time_offset)});
  } else if (!rules_.IsDvb()) {
    // ISDB sends local times, and may be what a generic session carries.
    if (rules_.IsIsdb() && tot.descriptors.empty()) locale_.SetRegion(MakeLanguageCode("JPN"));
    // A stored zero differs from no offset: while the TOT is used, LocalShift then returns zero,
    // not the time zone.
    SetTotOffset({});
  }
  return ReportTime(MjdBcdToTime(tot.utc_time), LocalShift());
}

StoreResult TimeStore::StoreSTT(ByteSpan section) {
  if (SiCrc32(section) != 0) return StoreResult::kBadCrc;
  SiSttSection stt;
  if (SiParseAtscSTT(section, stt) == kSiParseFailed) return StoreResult::kUnusable;
  // Must come before GpsShift, which subtracts it: a local shift of 3600 and an offset of 18 give
  // 3582.
  gps_utc_offset_ = stt.gps_utc_offset;
  return ReportTime(GpsToTime(stt.system_time), GpsShift());
}

TimeShift TimeStore::LocalShift() const {
  if (!use_tot_ || !tot_offset_) return time_zone_;
  const auto seconds = static_cast<int32_t>((tot_offset_->hours * 60 + tot_offset_->minutes) * 60);
  return {tot_offset_->polarity == 0 ? seconds : -seconds};
}

void TimeStore::SetTotOffset(const EpgLocalTimeInfo& offset) {
  // An empty optional is unequal to any offset, so the first one is announced even if it is zero.
  if (std::exchange(tot_offset_, offset) != offset) reporter_.Notify(EpgCode::ZVMP_EV_EPG_LocalTimeOffset, offset);
}

StoreResult TimeStore::ReportTime(BroadcastTime time, TimeShift shift) const {
  if (time == kUnknownTime) return StoreResult::kUnusable;
  reporter_.Notify(EpgCode::ZVMP_EV_EPG_TimeUpdate, shift.ToLocal(time));
  return StoreResult::kNotTaken;
}

}  // namespace zvmp::si
