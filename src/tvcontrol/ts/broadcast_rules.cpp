/*
 * Turns broadcast data into decisions for the control: whether a rating blocks a program, whether
 * a received time is reported, and what alert stands for an emergency. Only the clock keeps state,
 * under its own mutex; the other functions work from their arguments.
 */
#include "tvcontrol/ts/broadcast_rules.h"

#include "platform/calendar.h"
#include "tvcontrol/alerts/eas_event.h"

namespace zvmp {
namespace {

constexpr auto kClockJump = 61s;
constexpr uint32_t kAlertLevel = 1;

struct Rating {
  uint32_t age = 0;
  uint32_t content = 0;
};

// ABNT NBR 15603-2, 8.3.11: the age class in the low four bits, and above them drugs, violence and sex.
Rating BrazilianRating(uint32_t rating) {
  // Entries not listed are 0, so the mask keeps every index in range and unlisted classes carry no
  // age. A rating of 0x25 gives class 5, age 16, and content bits 0x2.
  constexpr uint8_t kAges[16] = {0, 0, 10, 12, 14, 16, 18};
  return {kAges[rating & 0xF], rating >> 4 & 0xF};
}

// ARIB STD-B10, 6.2.12.
Rating JapaneseRating(uint32_t rating) { return {rating >= 0x01 && rating <= 0x0F ? rating + 3 : 0}; }

}  // namespace

bool IsBlocked(const GuideProgramInfo& program, const ParentalLimits& limits) {
  const LanguageCode country = UnpackLanguageCode(program.country);
  Rating rating;
  if (country == MakeLanguageCode("BRA")) rating = BrazilianRating(program.rating);
  if (country == MakeLanguageCode("JPN")) rating = JapaneseRating(program.rating);
  // A limit blocks its own age too: 16 blocks a rating of 16, while 18 lets it pass. A rating left
  // at zero passes any limit and any mask.
  return (limits.age != 0 && limits.age <= rating.age) || (limits.content_mask & rating.content) != 0;
}

BroadcastClock::BroadcastClock() : last_jump_(platform::SystemTimeToFileTime(platform::LocalTime()).value_or(0)) {}

void BroadcastClock::Resynchronise() {
  const std::lock_guard lock(mutex_);
  resynchronise_ = true;
}

bool BroadcastClock::CheckBroadcastTime(FILETIME time) {
  const std::lock_guard lock(mutex_);
  // Taking the smaller from the larger keeps the distance positive when the time steps backwards.
  const platform::FileTimeSpan distance(
      static_cast<int64_t>(std::max(time, last_jump_) - std::min(time, last_jump_)));
  // The distance counts from the last jump and not from the last call. After a jump at 12:00:00,
  // 12:01:00 is no jump, but 12:01:01 is one and becomes the new reference.
  if (distance < kClockJump) return std::exchange(resynchronise_, false);
  last_jump_ = time;
  return true;
}

ComPtr<IEasAlert> MakeEasEvent(const si::EpgEmergencyInfo& emergency, const LanguageCode& country,
                               uint32_t source_type) {
  const auto alert = MakeObject<CEasEvent>(std::string_view(country.data(), country.size() - 1));
  alert->SetSourceType(source_type);
  // Without a signal level the alert keeps the category it was made with.
  if (emergency.signal_level != si::EpgSignalLevel::kNone) {
    const bool first = emergency.signal_level == si::EpgSignalLevel::kFirstKind;
    alert->SetCategory(kEasCategoryBroadcast, first ? kEasTypeFirstSignalLevel : kEasTypeSecondSignalLevel);
  }
  alert->SetLevel(kAlertLevel);
  const std::vector<uint32_t> area_codes(emergency.area_codes.begin(), emergency.area_codes.end());
  alert->SetAreaCodes(area_codes.data(), static_cast<uint32_t>(area_codes.size()));
  alert->SetActive(emergency.start_end_flag);
  return alert;
}

}  // namespace zvmp
