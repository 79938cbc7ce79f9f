/*
 * Turns a CMMB emergency table into alerts and posts those whose id is not queued yet.
 * OnEmergencyBroadcast walks the entries and asks for each id first; MakeEasEvent builds an alert
 * for a new one, with the category and type that MapCmmbEmergencyType takes from kGroups. Count
 * and entries are copied out of the table, so its buffer needs no alignment.
 */
#include "tvcontrol/cmmb/emergency.h"

#include <cstddef>
#include <cstring>

#include "tvcontrol/alerts/eas_event.h"
#include "tvcontrol/alerts/language_descriptor.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp {
namespace {

constexpr uint32_t kHighestLevel = 4;
constexpr char16_t kLanguage[] = u"zho";

/// A type code holds its group in the byte above its lower half.
constexpr uint32_t GroupOf(uint32_t code) { return code >> 16 & 0xFF; }

/// The codes of one group, whose types count from 1 within the category.
struct EmergencyGroup {
  uint32_t group;
  uint32_t category;
  uint32_t first_code;
  uint32_t code_count;
};

constexpr EmergencyGroup kGroups[] = {
    {1, 0x10000, 0x10001, 7}, {2, 0x20000, 0x20021, 4}, {3, 0x40000, 0x30041, 4},
    {4, 0x80000, 0x40061, 4}, {5, 0x100000, 0, 0},
};

ComPtr<IEasAlert> MakeEasEvent(const CmmbEmergencyEntry& entry, uint32_t source_type) {
  const auto alert = MakeObject<CEasEvent>("CHN");
  const auto [category, type] = MapCmmbEmergencyType(entry.type);
  const SYSTEMTIME start = entry.start.ToSystemTime();
  alert->SetId(entry.id);
  alert->SetActive(0);
  alert->SetSourceType(source_type);
  alert->SetCategory(category, type);
  // A level above 4 is stored as 0.
  alert->SetLevel(entry.level <= kHighestLevel ? entry.level : 0);
  alert->SetStartTime(&start, entry.duration == CmmbEmergencyEntry::kEndless ? 0 : entry.duration);

  std::u16string text;
  // The text ends at its given length or at the first null, whichever comes first.
  for (uint32_t i = 0; entry.text != nullptr && i < entry.text_length && entry.text[i] != u'\0'; ++i)
    text += entry.text[i];
  const auto message = MakeObject<CEasLanguageDescriptor>();
  message->SetEncoding(EasEncoding::kUtf16);
  message->SetLanguageCode(kLanguage, std::size(kLanguage));
  // Counts the closing null, as the language's length of 4 does.
  message->SetText(text.c_str(), static_cast<uint32_t>(text.size() + 1));
  alert->AddLanguageDescriptor(static_cast<IEasLanguageDescriptor*>(message.Get()));
  return alert;
}

}  // namespace

EmergencyType MapCmmbEmergencyType(uint32_t code) {
  const uint32_t unlisted = code & 1;
  for (const auto& [group, category, first_code, code_count] : kGroups) {
    if (group != GroupOf(code)) continue;
    // Code 0x20022 is the second of group 2, so its type is 0x20000 + 1 + 1 = 0x20002. A code
    // below the first wraps to a huge difference and so counts as unlisted, which leaves its
    // lowest bit as the type.
    return {category, code - first_code < code_count ? category + (code - first_code) + 1 : unlisted};
  }
  return {0, unlisted};
}

HRESULT OnEmergencyBroadcast(IEASCtrl& alerts, uint32_t source_type, const void* table, uint32_t size) {
  uint32_t count = 0;
  if (table == nullptr || size < sizeof count) return E_INVALIDARG;
  std::memcpy(&count, table, sizeof count);
  // Remains the answer for a table without entries.
  HRESULT answer = S_FALSE;
  size_t offset = offsetof(CmmbEmergencyTable, first);
  for (; count > 0; --count, offset += sizeof(CmmbEmergencyEntry)) {
    CmmbEmergencyEntry entry;
    // The count comes from the table itself, so each entry is checked against the size before it
    // is copied. Entries posted before a short one stay posted.
    if (offset + sizeof entry > size) return Failed(answer) ? answer : E_INVALIDARG;
    std::memcpy(&entry, static_cast<const uint8_t*>(table) + offset, sizeof entry);
    ComPtr<IEasAlert> known;
    HRESULT result = alerts.FindEvent(entry.id, known.Put());
    if (result == S_FALSE)
      result = Guarded([&] { return alerts.PostEvent(MakeEasEvent(entry, source_type).Get()); });
    if (Succeeded(answer)) answer = result;
  }
  return answer;
}

}  // namespace zvmp
