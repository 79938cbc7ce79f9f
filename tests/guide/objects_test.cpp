/*
 * Tests the guide's objects one by one, through their interfaces: services, programs, enumerators,
 * bundles, logos and components. Each test sets values and reads them back together with the
 * result codes, because hosts depend on small differences between the objects, such as which error
 * a missing buffer gives. Several tests also follow ownership, checking which objects copy their
 * input, what an enumerator keeps alive and which references a failed call gives back. Output
 * variables often start with a value that no answer has, so a call that leaves them alone is
 * noticed.
 */
#include "guide/guide_aids.h"
#include "zvmp/media_subtypes.h"

namespace zvmp::test {
namespace {

using enum ComponentCategory;
using testing::ElementsAre;

// Without a category the component has no type at all, which is a different case from a type of
// unknown category.
ComPtr<CComponent> MakeComponent(std::optional<ComponentCategory> category, uint32_t tag = 0) {
  ComponentValues values = {.tag = tag};
  if (category) values.type = ComponentTypeValues{*category};
  return MakeObject<CComponent>(values);
}

// The given length cuts a text on the way in, so "News at ten" with 4 becomes "News". On the way
// out the room includes the terminator: 4 gives "New" with S_FALSE and 5 gives the whole word.
// With no room the buffer is not touched.
TEST(TVService, FollowsTheTextRules) {
  const auto service = MakeObject<CTVService>();
  uint32_t length = 8;
  EXPECT_EQ(service->GetName(nullptr, &length), E_POINTER);
  EXPECT_EQ(service->SetName(nullptr, 3), E_POINTER);
  EXPECT_EQ(service->SetName(u"x", 0), E_INVALIDARG);
  EXPECT_EQ(service->SetText3(nullptr, 3), E_POINTER);
  ASSERT_EQ(service->SetName(u"News at ten", 4), S_OK);

  const struct {
    uint32_t room;
    HRESULT result;
    uint32_t length;
    std::u16string text;
  } cases[] = {{0, S_FALSE, 0, u"?"}, {4, S_FALSE, 4, u"New"}, {5, S_OK, 4, u"News"}};
  for (const auto& expected : cases) {
    char16_t buffer[5] = u"?";
    length = expected.room;
    EXPECT_EQ(service->GetName(buffer, &length), expected.result);
    EXPECT_EQ(length, expected.length);
    EXPECT_EQ(buffer, expected.text);
  }

  // The length is only a maximum, and a long text is kept whole.
  service->SetText2(u"Short", 520);
  EXPECT_EQ(service->Text2(), u"Short");
  const std::u16string long_text(kMaxPath, u'x');
  service->SetText3(long_text.c_str(), LengthOf(long_text));
  EXPECT_EQ(TextOf(*service, &ITVService::GetText3), long_text);
}

// Text that is no locator is accepted with S_OK but adds none. Names are compared without regard
// to case, so "MUX" is already present as "Mux". Making it the primary one moves the stored
// locator to the front, with its own spelling and its trailing value 7, and the count stays at 2.
TEST(TVService, KeepsEachLocatorOnceAndThePrimaryFirst) {
  const auto service = MakeObject<CTVService>();
  TuneLocator read;
  uint32_t context = 0;
  EXPECT_EQ(service->GetLocator(&read), E_FAIL);
  EXPECT_EQ(service->SetLocatorText(u"no locator", 0, 0), S_OK);
  EXPECT_EQ(service->LocatorCount(), 0u);

  service->SetLocatorText(u"DVB-T://474000KHz/8000KHz/?1/2/3", 0, 0);
  EXPECT_EQ(service->FirstLocator()->FrequencyKhz(), 474000u);
  EXPECT_EQ(TextOf(*service, &ITVService::GetText3), u"DVB-T://474000KHz/8000KHz/?1/2/3");
  // This locator has no trailing value, so there is no context to give, although a locator exists.
  EXPECT_EQ(service->GetLocatorContext(&context), E_FAIL);

  TuneLocator named = TuneLocator::FromName(u"Mux");
  named.trailing_value = 7;
  const TuneLocator same = TuneLocator::FromName(u"MUX");
  EXPECT_EQ(service->AddLocator(&named), S_OK);
  EXPECT_EQ(service->AddLocator(&same), S_FALSE);
  EXPECT_EQ(service->SetPrimaryLocator(&same), S_OK);
  EXPECT_EQ(service->LocatorCount(), 2u);
  EXPECT_EQ(service->FirstLocator()->Text(), u"Mux");
  EXPECT_EQ(ValueOf(*service, &ITVServiceSetup::GetLocatorContext), 7u);
}

// Equal numbers are not enough: while the names are missing the services differ, and with equal
// names a different service type still tells them apart.
TEST(TVService, IsTheSameOnlyWithBothNamesAndClonesOnlyItsIds) {
  const auto a = MakeService(5);
  const auto b = MakeService(5);
  const auto same = [&] {
    uint32_t answer = 2;
    EXPECT_EQ(a->IsSameService(b.Get(), &answer), S_OK);
    return answer;
  };
  EXPECT_EQ(same(), 0u);
  a->SetName(u"Mux", 3);
  b->SetName(u"Mux", 3);
  EXPECT_EQ(same(), 1u);
  b->SetServiceType(kServiceTypeRadio);
  EXPECT_EQ(same(), 0u);

  a->SetId1(1);
  a->SetId2(2);
  a->SetId3(3);
  const auto clone = ObjectOf(*a, &ITVServiceSetup::Clone).As<CTVService>();
  // The clone takes the first two ids and the number, while the third id is back at kNoId and the
  // name is left out.
  EXPECT_THAT((std::array{clone->Id1(), clone->Id2(), clone->Id3(), clone->Number()}), ElementsAre(1, 2, kNoId, 5));
  EXPECT_FALSE(clone->Name());
}

// The value 0 means selected. The first audio takes the selection and the second gets 1, while the
// data component gets 2, a state of its own.
TEST(TVService, SelectsOneComponentOfEachKind) {
  const auto service = MakeObject<CTVService>();
  int32_t index = 0;
  for (const auto category : {kAudio, kAudio, kSubtitle, kCaption, kData, kVideo}) {
    service->ComponentList().Add(MakeComponent(category).Get(), &index);
  }
  EXPECT_EQ(service->MarkDefaultComponents(), S_OK);
  EXPECT_THAT(Each(service->Components(), &IComponent::GetSelection), ElementsAre(0, 1, 0, 1, 2, 0));
}

// Adding and removing answer the number of programs afterwards, which a null or an unlisted
// program does not change. The second argument of AddProgram is the program to insert before, so 2
// lands ahead of 3 although it is added later.
TEST(TVService, ListsProgramsAndMarksThoseThatItDrops) {
  auto service = MakeObject<CTVService>();
  const auto following = MakeProgram(2, kScheduleFollowing);
  const auto present = MakeProgram(3, kSchedulePresent);
  EXPECT_EQ(service->AddProgram(present.Get(), nullptr), 1);
  EXPECT_EQ(service->AddProgram(following.Get(), present.Get()), 2);
  EXPECT_EQ(service->AddProgram(nullptr, nullptr), 2);
  EXPECT_EQ(service->RemoveProgram(MakeProgram(9, 0).Get()), 2);
  EXPECT_EQ(service->GetProgram(2), nullptr);
  EXPECT_THAT(Each(service->ProgramSnapshot(), &ITVProgram::GetId1), ElementsAre(2, 3));

  auto programs = ObjectOf(*service, &ITVService::EnumPrograms);
  // The enumerator keeps the program list alive beyond its service. The programs are marked as
  // changed only when the list itself goes, which is at the release of the enumerator.
  service.Reset();
  EXPECT_EQ(FindPresentProgram(programs.Get()).Get(), present.Get());
  // The search goes on from the enumerator's position, and the present program was the last one,
  // so a second search finds nothing.
  EXPECT_FALSE(FindPresentProgram(programs.Get()));
  EXPECT_FALSE(present->GetChanged());
  programs.Reset();
  EXPECT_TRUE(present->GetChanged());
}

// The result codes differ from those of a service: a name of length 0 gives E_POINTER here, not
// E_INVALIDARG. A genre that was not set fails and also clears the length.
TEST(TVProgram, HasIrregularGenreAndValueGetters) {
  const auto program = MakeObject<CTVProgram>();
  char16_t buffer[8];
  uint32_t length = 8;
  EXPECT_EQ(program->GetGenreText(buffer, &length), E_FAIL);
  EXPECT_EQ(length, 0u);
  program->SetGenreText(u"Drama");
  EXPECT_EQ(program->GetGenreText(nullptr, &length), E_POINTER);
  EXPECT_EQ(TextOf(*program, &ITVProgram::GetGenreText), u"Drama");
  EXPECT_EQ(program->SetName(u"x", 0), E_POINTER);
  EXPECT_EQ(program->GetValues(nullptr), E_INVALIDARG);

  const uint32_t words[] = {4, 5};
  const ProgramValues two = {2, words};
  const ProgramValues none;
  program->SetValues(&two);
  const ProgramValues own = ValueOf(*program, &ITVProgram::GetValues);
  // The program keeps a copy of the words, so the caller's array may go after the call. Setting a
  // count of zero clears the copy and leaves a null pointer.
  EXPECT_NE(own.values, words);
  EXPECT_THAT(std::vector(own.values, own.values + own.count), ElementsAre(4, 5));
  program->SetValues(&none);
  EXPECT_EQ(ValueOf(*program, &ITVProgram::GetValues).values, nullptr);
}

TEST(Enumerator, WalksSkipsClonesAndFailsOverAShrunkenList) {
  const auto guide = MakeObject<CProgramGuide>();
  const ComPtr<CTVService> services[] = {MakeService(1), MakeService(2), MakeService(3)};
  for (const auto& service : services) guide->AddTVService(service.Get());
  const auto walk = ObjectOf(*guide, &IProgramGuide::EnumServices);
  ITVService* items[3] = {};
  uint32_t fetched = 9;
  EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(walk->Next(2, items, nullptr), E_INVALIDARG);
  EXPECT_EQ(walk->Next(0, items, &fetched), S_OK);
  // A skip beyond the end fails without moving. Only the next skip counts, so the walk and its
  // clone both stand at 2.
  EXPECT_EQ(walk->Skip(4), S_FALSE);
  EXPECT_EQ(walk->Skip(1), S_OK);
  const auto clone = ObjectOf(*walk, &IEnumTVServices::Clone);
  EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  // Fetched items come with a reference each, which the caller has to release.
  for (ITVService* item : {items[0], items[1]}) item->Release();
  EXPECT_THAT(Numbers(clone.Get()), ElementsAre(2, 3));

  walk->Reset();
  // The enumerator still counts three after the guide has dropped one. The mismatch shows only
  // when it reads: Next gives up as a whole, clears the items and releases those it had already
  // taken. Service 1 is then held just by the array and the guide. After a reset the walk gives
  // what is left.
  guide->RemoveService(services[2].Get());
  EXPECT_EQ(ValueOf(*walk, &IEnumTVServices::GetCount), 3u);
  EXPECT_EQ(walk->Next(3, items, &fetched), E_FAIL);
  EXPECT_EQ(fetched, 0u);
  EXPECT_THAT(items, ElementsAre(nullptr, nullptr, nullptr));
  EXPECT_EQ(References(services[0]->AsService()), 2u);
  walk->Reset();
  EXPECT_THAT(Numbers(walk.Get()), ElementsAre(1, 2));
}

// A bundle is its own enumerator, so reading it moves its single position. Entries are removed by
// index: removing 1 takes out service 2, and afterwards index 2 is out of range for the two that
// remain.
TEST(ServiceBundle, HandsOutServicesWhicheverInterfaceItWasGiven) {
  const auto bundle = MakeObject<CServiceBundle>();
  int32_t index = -1;
  for (const uint32_t number : {1, 2, 3}) bundle->Add(MakeService(number).As<ITVServiceSetup>().Get(), &index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(bundle->Remove(1), S_OK);
  EXPECT_EQ(bundle->Remove(2), E_INVALIDARG);
  EXPECT_EQ(bundle->Next(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_THAT(Numbers(bundle.Get()), ElementsAre(1, 3));

  // A position beyond the end, after a removal, leaves nothing to skip.
  bundle->Remove(1);
  EXPECT_EQ(bundle->Skip(1), S_FALSE);

  bundle->Reset();
  // A program can be added although it is no service. The failure comes on reading, and Next then
  // hands out nothing, not even the valid service in front of it.
  bundle->Add(MakeObject<CTVProgram>().Get(), &index);
  ITVService* items[2];
  uint32_t fetched = 9;
  EXPECT_EQ(bundle->Next(2, items, &fetched), E_NOINTERFACE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_THAT(items, ElementsAre(nullptr, nullptr));
}

TEST(ServiceLogo, ReportsTheSizeNeededCopiesAndCompares) {
  const auto logo = MakeObject<CServiceLogo>(kLogoFormatPng, Bytes{1, 2, 3});
  uint8_t buffer[3] = {};
  uint32_t size = 2;
  // Too small a buffer is left untouched, but the size is raised to the 3 bytes needed, so the
  // same call succeeds the second time.
  EXPECT_EQ(logo->GetData(buffer, &size), E_OUTOFMEMORY);
  EXPECT_THAT(buffer, ElementsAre(0, 0, 0));
  EXPECT_EQ(logo->GetData(buffer, &size), S_OK);
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3));

  const auto copy = MakeObject<CServiceLogo>();
  // Two empty logos do not count as equal.
  EXPECT_EQ(copy->Compare(MakeObject<CServiceLogo>().Get()), S_FALSE);
  EXPECT_EQ(copy->CopyFrom(logo.Get()), S_OK);
  // Copying a logo onto itself has to keep its data, which the next comparison confirms.
  EXPECT_EQ(copy->CopyFrom(copy.Get()), S_OK);
  EXPECT_EQ(copy->Compare(logo.Get()), S_OK);
  copy->SetData("\1\2\4", 3);
  EXPECT_EQ(copy->Compare(logo.Get()), S_FALSE);
}

// A component cuts its name differently from a service: the result is S_OK and the length is that
// of the whole name, here 10, with only three characters in the buffer. The percent signs have to
// come out as plain text. While no name is set, the buffer is left alone.
TEST(Component, CutsItsNameAndKeepsWhatItHandedOut) {
  const auto component = MakeObject<CComponent>();
  char16_t buffer[4] = u"?";
  uint32_t length = 4;
  EXPECT_EQ(component->GetName(buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"?");
  component->SetName(u"%s%d456789", 10);
  EXPECT_EQ(component->GetName(buffer, &length), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"%s%");
  EXPECT_EQ(length, 10u);

  const uint8_t* first = nullptr;
  const uint8_t* second = nullptr;
  int32_t size = 0;
  component->SetData("a", 1);
  component->GetData(&first, &size);
  component->SetData("bc", 2);
  component->GetData(&second, &size);
  // GetData hands out a pointer into the component, not a copy. The older pointer is read only
  // now, after the data was replaced, so the old block must still exist.
  EXPECT_EQ(*first, 'a');
  EXPECT_EQ(AsText({second, static_cast<size_t>(size)}), "bc");
}

TEST(Component, OwnsItsTypeAndComparesByIt) {
  const auto component = MakeComponent(std::nullopt);
  const auto equal = [&](const ComPtr<IComponent>& other) {
    uint32_t answer = 2;
    component->IsEqual(other.Get(), &answer);
    return answer;
  };
  // Without a type a component equals nothing, not even itself.
  EXPECT_EQ(equal(component), 0u);

  component->SetType(MakeObject<CComponentType>(ComponentTypeValues{kAudio, MEDIASUBTYPE_AC3}).Get());
  const auto clone = ObjectOf(*component, &IComponent::Clone);
  const auto type = ObjectOf(*component, &IComponent::GetType);
  // GetType gives a copy, so this change reaches neither the component nor its clone. The language
  // is not compared either, which is why the two are still equal. A different type or PID does
  // separate them.
  type->SetTypeGuid2(&MEDIASUBTYPE_AAC);
  clone->SetLanguage(1);
  EXPECT_EQ(equal(clone), 1u);
  clone->SetType(type.Get());
  EXPECT_EQ(equal(clone), 0u);
  EXPECT_EQ(component->CopyFrom(clone.Get()), S_OK);
  EXPECT_EQ(equal(clone), 1u);
  clone->SetPid(7);
  EXPECT_EQ(equal(clone), 0u);
}

// A category without members gives S_FALSE, and a category that does not exist gives E_INVALIDARG.
// Inserting at the index equal to the count appends, and one further is refused.
TEST(Components, AreFoundFilteredAndRemoved) {
  const auto list =
      MakeObject<CComponents>(CComponents::List::Items{MakeComponent(kVideo, 1), MakeComponent(kAudio, 2)});
  const auto tags = [&](ComponentCategory category, HRESULT expected) {
    ComPtr<IEnumComponents> walk;
    EXPECT_EQ(list->EnumCategory(category, walk.Put()), expected);
    return Each(RemainingItems(walk.Get()), &IComponent::GetTag);
  };
  EXPECT_THAT(tags(kSubtitle, S_FALSE), ElementsAre());
  EXPECT_THAT(tags(ComponentCategory{9}, E_INVALIDARG), ElementsAre());
  EXPECT_EQ(list->InsertAt(3, MakeComponent(kAudio).Get()), E_INVALIDARG);
  EXPECT_EQ(list->InsertAt(2, MakeComponent(std::nullopt, 2).Get()), S_OK);
  // A component without a type is listed along with the video ones, so tag 2 appears here.
  EXPECT_THAT(tags(kVideo, S_OK), ElementsAre(1, 2));

  ComPtr<IComponent> found;
  int32_t index = -1;
  EXPECT_EQ(list->FindByTag(2, found.Put(), &index), S_OK);
  // Two components carry tag 2, and the first of them is found.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list->FindByTag(3, found.Put(), &index), E_FAIL);
  EXPECT_EQ(list->GetItem(-1, found.Put()), E_INVALIDARG);
  EXPECT_EQ(list->RemoveAt(3), E_INVALIDARG);
  // Only the typed audio component goes. The untyped one stays and is the last item after the
  // video is removed from the front.
  EXPECT_EQ(list->RemoveCategory(kAudio), S_OK);
  EXPECT_EQ(list->RemoveAt(0), S_OK);
  ASSERT_EQ(ValueOf(*list, &IComponents::GetCount), 1);
  EXPECT_FALSE(TypeOf(*list->Items().At(0)));
}

}  // namespace
}  // namespace zvmp::test
