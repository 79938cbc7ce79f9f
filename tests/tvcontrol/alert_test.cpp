/*
 * Checks the alert object: when it falls due, how it names an area, and how it hands out its
 * messages. Each test builds its own CEasEvent with MakeObject and calls it directly, without a
 * receiver or a broadcast.
 */
#include <gtest/gtest.h>

#include "support/module_folder.h"
#include "tvcontrol/alerts/eas_event.h"
#include "tvcontrol/alerts/language_descriptor.h"

namespace zvmp {
namespace {

TEST(Alert, IsDueOnceAtItsStartAndOnceAfterItsEnd) {
  const auto at = [](uint16_t hour, uint16_t minute, uint16_t second) {
    // The third field is the weekday, which is left at 0.
    return SYSTEMTIME{2026, 1, 0, 31, hour, minute, second};
  };
  const auto alert = MakeObject<CEasEvent>("CHN");
  const SYSTEMTIME start = at(10, 0, 0);
  uint32_t due = 0;
  // Without a start time there is nothing to compare with, and the call fails.
  EXPECT_EQ(alert->CheckDue(&start, &due), E_FAIL);

  alert->SetStartTime(&start, 60);
  // The rows share one alert and depend on their order. With 60 seconds from 10:00:00, the alert
  // is still active at 10:01:00. The end is reported at 10:01:01 and not again at 10:01:02.
  const struct {
    SYSTEMTIME now;
    uint32_t due;
    uint32_t active;
  } checks[] = {{at(9, 59, 59), 0, 1}, {start, 1, 1},        {at(10, 0, 30), 0, 1},
                {at(10, 1, 0), 0, 1},  {at(10, 1, 1), 1, 0}, {at(10, 1, 2), 0, 0}};
  for (const auto& check : checks) {
    uint32_t active = 0;
    EXPECT_EQ(alert->CheckDue(&check.now, &due), check.due ? S_OK : S_FALSE);
    alert->GetActive(&active);
    EXPECT_EQ(due, check.due);
    EXPECT_EQ(active, check.active);
  }
}

TEST(Alert, NamesABrazilianAreaByItsState) {
  const test::TempModuleFolder folder;
  // The Other element has the same code but must not be taken for an Area. The country "bra" finds
  // the file in capitals.
  test::WriteFile(folder / "Area_BRA.xml",
                  "<Areas><Other area_code='3'/><Area area_code='3' area_name='Amapá'/></Areas>");
  char16_t name[8] = u"unset";
  uint32_t length = 5;

  const auto alert = MakeObject<CEasEvent>("bra");
  // "Amapá" has five characters and needs a sixth for the terminator. With room for five the
  // buffer stays as it was, and ++length then makes just enough room.
  EXPECT_EQ(alert->GetAreaName(0x1A5, name, &length), S_FALSE);
  EXPECT_EQ(std::u16string(name), u"unset");
  EXPECT_EQ(alert->GetAreaName(0x1A5, name, &++length), S_OK);
  EXPECT_EQ(std::u16string(name), u"Amapá");
  EXPECT_EQ(alert->GetAreaName(3, name, &length), E_FAIL);
  EXPECT_EQ(MakeObject<CEasEvent>("../")->GetAreaName(3, name, &length), E_FAIL);
}

TEST(Alert, HandsOutItsMessagesInTheEncodingWantedOrSaysWhyNot) {
  const auto message = MakeObject<CEasLanguageDescriptor>();
  message->SetLanguageCode(u"zho", 4);
  message->SetEncoding(EasEncoding::kSimplifiedChinese);
  // Two bytes for the Chinese character, one for the exclamation mark and one for the terminator.
  message->SetText("\xC4\xE3!", 4);
  const auto alert = MakeObject<CEasEvent>("CHN");
  alert->AddLanguageDescriptor(static_cast<IEasLanguageDescriptor*>(message.Get()));

  ComPtr<IEnumEasLanguageDescriptors> languages;
  ComPtr<IEasLanguageDescriptor> first;
  ASSERT_EQ(alert->EnumLanguageDescriptors(languages.Put()), S_OK);
  ASSERT_EQ(languages->Next(1, first.Put(), nullptr), S_OK);

  char16_t text[8] = {};
  uint32_t length = 0;
  // length is the capacity on the way in and the number of characters, without the terminator, on
  // the way out. The assignment inside the argument sets it anew for the call.
  EXPECT_EQ(first->GetText(EasEncoding::kUtf16, text, &(length = 8)), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"你!");
  EXPECT_EQ(first->GetText(EasEncoding::kUtf16, text, &(length = 2)), E_FAIL);
  EXPECT_EQ(first->GetLanguageCode(EasEncoding::kUtf16, nullptr, &length), S_OK);
  // Here the terminator counts: "zho" and one more.
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(first->GetLanguageCode(EasEncoding::kUtf16, text, &(length = 3)), E_INVALIDARG);
  EXPECT_EQ(first->GetLanguageCode(EasEncoding::kSystem, text, &(length = 8)), E_NOTIMPL);
  EXPECT_EQ(message->GetText3(EasEncoding::kUtf16, text, &length), S_FALSE);
  EXPECT_EQ(languages->Next(1, first.Put(), &length), S_FALSE);
}

}  // namespace
}  // namespace zvmp
