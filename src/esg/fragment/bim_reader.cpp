/*
 * Turns the bits of a fragment body into numbers, texts, dates and terms. Two inputs advance side
 * by side: the bits of the body, and a run of zero-terminated strings taken from the front, so
 * callers must ask for values in exactly the order they were encoded. A value that is missing or
 * not understood leaves the caller's string as it was. The date last sent lives in the session and
 * carries over from one fragment to the next.
 */
#include "esg/fragment/bim_reader.h"

#include <bit>
#include <chrono>

#include "esg/ascii.h"
#include "esg/coding.h"
#include "platform/log.h"

namespace zvmp::esg {
namespace {

constexpr unsigned kMinutesBits = 11;

/// By ClassificationSchemeID, from 1.
constexpr std::string_view kEsgClassificationSchemeTable[] = {
    "urn:tva:metadata:cs:ActionTypeCS:2004",   "urn:tva:metadata:cs:AtmosphereCS:2004",
    "urn:tva:metadata:cs:ContentAlertCS:2004", "urn:tva:metadata:cs:ContentCommercialCS:2004",
    "urn:tva:metadata:cs:ContentCS:2004",      "urn:tva:metadata:cs:FormatCS:2004",
    "urn:tva:metadata:cs:HowRelatedCS:2004",   "urn:tva:metadata:cs:IntendedAudienceCS:2004",
    "urn:tva:metadata:cs:IntentionCS:2004",    "urn:tva:metadata:cs:LanguageCS:2004",
    "urn:tva:metadata:cs:MediaTypeCS:2004",    "urn:tva:metadata:cs:OriginationCS:2004",
    "urn:mpeg:mpeg7:cs:RoleCS:2001",           "urn:tva:metadata:cs:TVARoleCS:2004",
    "urn:tva:metadata:cs:AudioPurposeCS:2004", "urn:tva:metadata:cs:PurchaseTypeCS:2004",
    "urn:tva:metadata:cs:QuantityTypeCS:2004",
};
// Counted from 1 like the table above, where it is the entry at index 15.
constexpr uint32_t kPurchaseTypeScheme = 16;
constexpr const char* kPurchaseTypes[] = {"playForever", "playForPeriod", "playCounts"};

/// The length of a prefix of 1 bits with the 0 that ends it.
uint64_t ReadUnaryPrefix(BitReader& bits) {
  uint64_t length = 1;
  while (bits.Flag()) ++length;
  return length;
}

std::string ClockText(uint32_t minutes) { return Format("%.2u:%.2u:00", minutes / 60, minutes % 60); }

std::string DateText(uint16_t mjd) {
  using namespace std::chrono;
  // Day 0 of the Modified Julian Date; day 40587 is 1970-1-1.
  constexpr sys_days kMjdEpoch = 1858y / November / 17;
  if (mjd == 0) return "0-0-0";
  const year_month_day date = kMjdEpoch + days(mjd);
  return Format("%u-%u-%u", int{date.year()}, unsigned{date.month()}, unsigned{date.day()});
}

}  // namespace

uint32_t BimReader::Vluimsbf5() {
  uint32_t value = 0;
  // The bits 10 0001 0010 announce two nibbles and give 0x12, which is 18. Checking Ok() here ends
  // a long prefix at the end of the body.
  for (uint64_t nibbles = ReadUnaryPrefix(bits_); nibbles > 0 && bits_.Ok(); --nibbles)
    value = value << 4 | Bits(4);
  return bits_.Ok() ? value : 0;
}

uint32_t BimReader::Choice(uint32_t alternatives) {
  // Three alternatives take 2 bits, and a single one still takes 1. The result can exceed the last
  // alternative: 2 bits can say 3.
  return Bits(std::max(1u, static_cast<unsigned>(std::bit_width(alternatives - 1))));
}

void BimReader::String(std::string& value) {
  const std::string_view text = UpTo(strings_.substr(0, kMaxFragmentBytes), '\0');
  // Equal sizes mean that no terminator was found. Dropping all the strings then keeps later
  // values from starting in the middle of this one.
  if (!budget_.TakeScannedBytes(text.size() + 1) || text.size() == strings_.size()) {
    strings_ = {};
    return;
  }
  strings_.remove_prefix(text.size() + 1);
  if (!text.empty()) value = text;
}

void BimReader::DateTime(std::string& value) {
  constexpr uint32_t kPublishedTimeCodec = 1;
  if (Bits(2) != kPublishedTimeCodec) return;
  if (const uint16_t mjd = Flag() ? bits_.U16() : 0; mjd != 0) session_.last_mjd = mjd;
  // Day 40587 with 754 minutes gives 1970-1-1T12:34:00Z. Month and day are not padded.
  value = DateText(session_.last_mjd) + 'T' + ClockText(Bits(kMinutesBits)) + 'Z';
}

void BimReader::Duration(std::string& value) {
  if (Flag()) {
    value = ClockText(Bits(kMinutesBits));
  } else if (!strings_.starts_with('\0')) {
    String(value);
  }
}

void BimReader::TermReference(std::string& value) { Flag() ? ControlledTerm(value) : String(value); }

void BimReader::ControlledTerm(std::string& value) {
  const uint32_t scheme = Bits(8);
  // Read before the scheme is checked, so that an unknown scheme still leaves the bits at the next
  // value.
  const uint32_t term = ReadVarInt(bits_);
  if (scheme == 0 || scheme > std::size(kEsgClassificationSchemeTable)) {
    return DebugLog("Warning!! ClassificationSchemeID not defined\n");
  }
  if (scheme != kPurchaseTypeScheme) {
    DebugLog("TODO: more ClassificationSchemeID need support ClassificationSchemeID = %u\n", scheme);
  }
  const bool named = scheme == kPurchaseTypeScheme && term < std::size(kPurchaseTypes);
  value = kEsgClassificationSchemeTable[scheme - 1];
  value += ':';
  // Scheme 16 with term 1 ends in ":playForPeriod", scheme 5 with term 0 in ":1". The sum is 64
  // bits wide so that the largest term does not wrap to 0.
  value += named ? kPurchaseTypes[term] : std::to_string(uint64_t{term} + 1);
}

int32_t BimReader::SignedInteger() {
  const bool negative = Flag();
  // A sign and a magnitude, not two's complement. Negating while unsigned avoids signed overflow.
  const uint32_t magnitude = Vluimsbf5();
  return static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
}

void BimReader::SkipBinary() {
  BitReader ahead = bits_;
  bits_.Skip(4 * ReadUnaryPrefix(ahead));
}

// 0: our schema. 110: our schema, for everything inside as well. 10 and 111: another.
bool BimReader::SelectSchema() {
  if (!selectors_ || !Flag()) return true;
  if (!Flag() || Flag()) return false;
  // Holds for the content of the current element only, as Element() puts the old value back
  // afterwards.
  selectors_ = false;
  return true;
}

}  // namespace zvmp::esg
