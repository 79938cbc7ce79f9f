/*
 * Describes each broadcast standard as one row of a table: the PIDs to listen to, which EITs are
 * taken, and the limits on waiting for a missing PMT. For hands out a copy of the row, and
 * AcceptEit judges EIT sections by the scope and PIDs in that copy. The PID lists are built at
 * compile time and have static lifetime, which the rows need because they hold only spans of them.
 */
#include "si/epg/standard_rules.h"

#include <array>

#include "framework/containers.h"
#include "si/epg/epg_locale.h"
#include "si/sidecoder/section.h"

namespace zvmp::si {
namespace {

/// The fixed PMT PIDs of one-segment services.
constexpr std::array<uint32_t, 8> kOneSegmentPmtPids = {0x1FC8, 0x1FC9, 0x1FCA, 0x1FCB,
                                                        0x1FCC, 0x1FCD, 0x1FCE, 0x1FCF};

// Each copy returns where it stopped and the next list goes on from there; duplicates aren't
// removed. kOneSegmentPids, for one, joins 6 and 8 PIDs to 14.
template <size_t... kSizes>
constexpr auto Joined(const std::array<uint32_t, kSizes>&... lists) {
  std::array<uint32_t, (kSizes + ...)> all{};
  auto out = all.begin();
  ((out = std::ranges::copy(lists, out).out), ...);
  return all;
}

constexpr auto kAllPids = Joined(std::to_array({kPatPid, kCatPid, kDefaultNitPid, kSdtPid, kEitPid, kTimePid,
                                                kBitPid, kOneSegmentEitPid, kCdtPid, kPsipBasePid}),
                                 kOneSegmentPmtPids);
constexpr uint32_t kDvbPids[] = {kPatPid, kCatPid, kDefaultNitPid, kSdtPid, kEitPid, kTimePid};
// The PAT's PID is not in this list, which names the eight fixed PMT PIDs outright.
constexpr auto kOneSegmentPids = Joined(
    std::to_array({kDefaultNitPid, kSdtPid, kTimePid, kBitPid, kOneSegmentEitPid, kCdtPid}), kOneSegmentPmtPids);
constexpr auto kIsdbPids = Joined(std::to_array({kPatPid, kCatPid, kDefaultNitPid, kSdtPid, kEitPid, kTimePid,
                                                 kBitPid, kOneSegmentEitPid, kCdtPid}),
                                  kOneSegmentPmtPids);
constexpr uint32_t kAtscPids[] = {kPatPid, kCatPid, kDefaultNitPid, kPsipBasePid};

constexpr uint32_t kDvbEitPids[] = {kEitPid};
constexpr uint32_t kOneSegmentEitPids[] = {kOneSegmentEitPid};
constexpr uint32_t kIsdbEitPids[] = {kEitPid, kMobileEitPid, kOneSegmentEitPid};

constexpr uint32_t kNeverSettles = 0xFFFFFFFF;

constexpr StandardRules kRules[] = {
    {EpgStandard::kGeneric, kAllPids, EitScope::kPresentFollowing, {}, 10, 0ms},
    {EpgStandard::kDvb, kDvbPids, EitScope::kEightDays, kDvbEitPids, kNeverSettles, 0ms},
    {EpgStandard::kDvbWithoutEvents, kAllPids, EitScope::kNone, {}, 10, 2000ms},
    {EpgStandard::kIsdbOneSegment, kOneSegmentPids, EitScope::kPresentFollowing, kOneSegmentEitPids, kNeverSettles,
     0ms},
    {EpgStandard::kIsdb, kIsdbPids, EitScope::kByLanguage, kIsdbEitPids, kNeverSettles, 0ms},
    {EpgStandard::kAtsc, kAtscPids, EitScope::kPsip, {}, kNeverSettles, 0ms},
    {EpgStandard::kAtscWithoutEvents, kAllPids, EitScope::kNone, {}, 10, 2000ms},
};

// Each schedule table holds four days.
constexpr uint8_t kLastEightDayTable = kTableIdEitScheduleFirst + 1;

// Leaves out the present/following table of other streams: up to kLastEightDayTable it takes 0x4E,
// 0x50 and 0x51, but not 0x4F.
bool IsEitUpTo(uint8_t table_id, uint8_t last_schedule_table) {
  return table_id == kTableIdEitActual || (table_id >= kTableIdEitScheduleFirst && table_id <= last_schedule_table);
}

}  // namespace

StandardRules StandardRules::For(EpgStandard standard) {
  const StandardRules* row = FindRow(kRules, &StandardRules::standard, standard);
  // An unlisted value keeps itself as the standard, so IsIsdb still works on it: 0x20002 has the
  // family bit set, though its PIDs and limits come from this fallback.
  return row != nullptr ? *row : StandardRules{standard, kAllPids, EitScope::kNone, {}, 3, 200ms};
}

bool StandardRules::IsIsdb() const {
  constexpr uint32_t kIsdbFamily = 0x20000;
  return (static_cast<uint32_t>(standard) & kIsdbFamily) != 0;
}

bool StandardRules::AcceptEit(uint32_t pid, uint8_t table_id, const LanguageCode& language) const {
  if (pid != kUnknownPid && !eit_pids.empty() && !ContainsValue(eit_pids, pid)) return false;
  switch (eit_scope) {
    case EitScope::kPresentFollowing: return table_id == kTableIdEitActual;
    case EitScope::kEightDays: return IsEitUpTo(table_id, kLastEightDayTable);
    // The language given with the call sets the reach: two schedule tables for Japanese, all those
    // of the actual stream for Portuguese, and otherwise the tables of other streams as well.
    case EitScope::kByLanguage:
      if (IsSameLanguage(language, kJapanese)) return IsEitUpTo(table_id, kLastEightDayTable);
      if (IsSameLanguage(language, kPortuguese)) return IsEitUpTo(table_id, kTableIdEitScheduleLast);
      return table_id >= kTableIdEitActual && table_id <= kTableIdEitScheduleOtherLast;
    // kNone and kPsip end here, so with the kAtsc rules no section passes this test.
    default: return false;
  }
}

}  // namespace zvmp::si
