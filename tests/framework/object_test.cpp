/*
 * Exercises the framework's COM objects, event sink lists, properties and collections through
 * their return codes and the state they leave behind. Small classes defined here count their own
 * destruction, while event logs stand in as sinks and record the codes and cookies that reach
 * them. Several tests are sequences in which a step relies on what the earlier ones left, so their
 * order matters.
 */
#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "framework/event_sink_list.h"
#include "framework/item_collection.h"
#include "framework/property_table.h"
#include "framework/setting_property.h"
#include "platform/thread.h"
#include "support/event_log.h"

namespace zvmp {
namespace {

using test::EventLog;
using ::testing::ElementsAre;

template <int kNumber>
struct INumbered : IUnknown {
  static constexpr GUID kIid = {kNumber};
};

class Two : public ComObject<INumbered<1>, INumbered<2>> {
 public:
  explicit Two(int& destroyed) : destroyed_(destroyed) {}
  ~Two() override {
    // The count has already run out here, so TryRetain must refuse. A plain reference taken and
    // dropped during destruction must not start it a second time, which the tests would see as a
    // count of 2.
    EXPECT_FALSE(TryRetain(this));
    const ComPtr<Two> passing_reference = this;
    ++destroyed_;
  }

 private:
  int& destroyed_;
};

class Three final : public ComExtension<Two, INumbered<3>> {
 public:
  explicit Three(int& destroyed) : ComExtension(destroyed) {}
};

TEST(Object, HasOneIdentityAndIsDestroyedOnce) {
  int destroyed = 0;
  auto object = MakeObject<Three>(destroyed);
  // COM requires one IUnknown pointer per object, whichever interface it is asked through. This
  // one is kept raw, so it holds no reference that would put off the destruction checked below.
  const IUnknown* identity = object.As<INumbered<1>>().As<IUnknown>().Get();
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(object.As<INumbered<2>>().As<IUnknown>(), identity);
  EXPECT_EQ(object.As<INumbered<3>>().As<IUnknown>(), identity);

  // Preset to a non-null address, because a refused query is expected to leave the pointer as it
  // was; a null written there would show.
  void* untouched = &destroyed;
  EXPECT_EQ(object->QueryInterface(INumbered<4>::kIid, &untouched), E_NOINTERFACE);
  EXPECT_EQ(untouched, &destroyed);
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([held = object] {
      for (int round = 0; round < 1000; ++round) held.As<INumbered<2>>();
    });
  }
  // Each thread holds a reference through its closure, so the last release may happen on any of
  // them. Clearing the vector joins the threads, and only then can the plain int be read without a
  // race.
  object.Reset();
  threads.clear();
  EXPECT_EQ(destroyed, 1);
}

TEST(Object, AFactoryAskedForAWrongInterfaceLeavesNothing) {
  int destroyed = 0;
  void* out = &destroyed;
  // The destructor's count of 1 shows that the object was made before the interface was refused,
  // then released. Unlike a refused QueryInterface, the factory nulls the out pointer.
  EXPECT_EQ(CreateInstance<Three>(IID_IEventSink, &out, destroyed), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(SinkList, ChangesMadeInsideASinkCostNoOtherSinkTheEvent) {
  CEventSinkList list;
  const auto a = MakeObject<EventLog>(), b = MakeObject<EventLog>(), c = MakeObject<EventLog>(),
             d = MakeObject<EventLog>();
  const auto removed = MakeObject<EventLog>();
  for (const auto& sink : {a, b, removed, c}) ASSERT_EQ(list.Advise(7, sink.Get()), S_OK);
  // Runs in the middle of the first round. Event 1 still reaches b and c, skips the removed sink
  // although its turn had not come, and does not reach d, which hears only event 2.
  a->SetHandler([&](const auto&) {
    list.Unadvise(7, a.Get());
    list.Unadvise(7, removed.Get());
    list.Advise(7, d.Get());
  });

  list.Fire(1);
  list.Fire(2);
  EXPECT_THAT(a->Codes(), ElementsAre(1));
  EXPECT_THAT(b->Codes(), ElementsAre(1, 2));
  EXPECT_THAT(c->Codes(), ElementsAre(1, 2));
  EXPECT_THAT(d->Codes(), ElementsAre(2));
  EXPECT_THAT(removed->Codes(), ElementsAre());
}

// An object's sink that the host advised is called outside the deadline of the call that fires the event, so that
// what it calls has time of its own; the library's own sinks, advised through an object's interface too, are parts
// of that call.
TEST(SinkList, AHostsSinkHasTimeOfItsOwnAndTheLibrarysIsAPartOfTheCallThatFires) {
  constexpr Milliseconds kOwnTime = 2s;
  const struct {
    const char* how;
    bool as_library;
    std::optional<SinkOwner> owner;
    Milliseconds has;
  } cases[] = {
      {"advised by the host", false, std::nullopt, kOwnTime},
      {"the library's, advised through an interface", true, std::nullopt, 0ms},
      {"the library's, said to be", false, SinkOwner::kLibrary, 0ms},
      {"the host's, said to be", true, SinkOwner::kHost, kOwnTime},
  };
  for (const auto& [how, as_library, owner, has] : cases) {
    SCOPED_TRACE(how);
    CEventSinkList list;
    const auto sink = MakeObject<EventLog>();
    std::optional<Milliseconds> time;
    // Within gives what is left under the deadline in force, up to the time asked for: 0 ms under
    // the spent one, the full 2 s where it does not apply.
    sink->SetHandler([&](const auto&) { time = platform::CallDeadline::Within(kOwnTime); });
    {
      // The mark ends with this block, before the event is fired, so the list has to settle whose
      // sink it is during Advise. An owner passed outright wins over the mark, as the last two
      // cases show.
      std::optional<OwnSinkAdvice> own;
      if (as_library) own.emplace();
      ASSERT_EQ(list.Advise(7, sink.Get(), owner), S_OK);
    }
    const platform::CallDeadline spent(0ms);
    list.Fire(1);
    EXPECT_EQ(time, has);
    EXPECT_EQ(platform::CallDeadline::Within(kOwnTime), 0ms) << "the deadline holds again after the sink";
  }
}

TEST(SinkList, KeepsPairsOfSinkAndCookie) {
  CEventSinkList list;
  const auto sink = MakeObject<EventLog>();
  EXPECT_EQ(list.Advise(1, nullptr), E_POINTER);
  EXPECT_EQ(list.Advise(1, sink.Get()), S_OK);
  EXPECT_EQ(list.Advise(1, sink.Get()), S_FALSE);
  EXPECT_EQ(list.Advise(2, sink.Get()), S_OK);

  list.FireTo(1, 10);
  EXPECT_EQ(sink->LastCookie(), 1u);
  // Cookie 0 reaches both pairs, so the one sink hears 20 twice, and it is given 0 in place of the
  // cookies it was advised with.
  list.FireTo(0, 20);
  EXPECT_EQ(sink->LastCookie(), 0u);
  EXPECT_THAT(sink->Codes(), ElementsAre(10, 20, 20));

  EXPECT_EQ(list.Unadvise(1, sink.Get()), S_OK);
  EXPECT_EQ(list.Unadvise(1, sink.Get()), E_FAIL);
  ComPtr<IEventSink> listed;
  uintptr_t cookie = 0;
  EXPECT_EQ(list.GetAt(1, listed.Put(), &cookie), E_FAIL);
  EXPECT_EQ(list.GetAt(0, listed.Put(), &cookie), S_OK);
  EXPECT_EQ(cookie, 2u);
}

TEST(TextGetter, CutsToTheBufferAndReportsTheWholeLength) {
  const struct {
    uint32_t room;
    HRESULT result;
    std::u16string_view written;
    uint32_t length;
  } cases[] = {{0, S_FALSE, u"????", 0}, {1, S_FALSE, u"", 3}, {3, S_FALSE, u"ab", 3}, {4, S_OK, u"abc", 3}};
  // The room counts the terminator but the reported length does not: room 3 takes "ab" and still
  // reports 3, and room 4 takes all of "abc". With no room the buffer keeps its marks and the
  // length is 0.
  for (auto [room, result, written, length] : cases) {
    char16_t buffer[] = u"????";
    EXPECT_EQ(StoreText(u"abc", buffer, &room), result);
    EXPECT_EQ(std::u16string(buffer), written);
    EXPECT_EQ(room, length);
  }
}

HRESULT Set(CSettingProperty& setting, int32_t value) { return setting.SetValue(&value, sizeof value); }

TEST(Setting, ARangeKeepsOnlyAValueThatWasSetAndStillFits) {
  CIntRangeProperty age;
  age.SetRange(0, 18, 0);
  // The value is still the default, so it moves from 0 to 6. Once 18 has been set, it survives the
  // range -5 to 20 but not 0 to 10, where the new default 2 replaces it.
  age.SetRange(0, 18, 6);
  EXPECT_EQ(Set(age, 19), E_FAIL);
  EXPECT_EQ(age.Value(), 6);
  EXPECT_EQ(Set(age, 18), S_OK);
  age.SetRange(-5, 20, 1);
  EXPECT_EQ(age.Value(), 18);
  EXPECT_EQ(age.SetRange(0, 10, 11), E_INVALIDARG);
  age.SetRange(0, 10, 2);
  EXPECT_EQ(age.Value(), 2);
}

TEST(Setting, AListHandsOutWhatFits) {
  CValueListProperty list;
  const uint32_t allowed[] = {1, 0};
  // The default 5 need not be among the allowed values, though setting a value outside them is
  // refused.
  list.SetValues(allowed, 5);
  EXPECT_EQ(Set(list, 2), E_FAIL);
  EXPECT_EQ(list.Value(), 5);

  uint32_t values[] = {9, 9};
  int32_t count = 1;
  // With room for one of two values, the first is written, the count comes back as 2, and the
  // second 9 stays untouched.
  EXPECT_EQ(list.GetValueList(1, values, &count), S_FALSE);
  EXPECT_EQ(count, 2);
  EXPECT_THAT(values, ElementsAre(1, 9));
}

TEST(Setting, AStringCountsItsTerminator) {
  CStringProperty folder;
  folder.SetMaxLength(260);
  // With its terminator the text takes 261 characters, one over the limit. Starting one character
  // later makes it 260, which fits, and reading it back needs the same 260.
  std::u16string text(260, u'x');
  EXPECT_EQ(folder.SetValue(text.c_str(), 261), E_FAIL);
  EXPECT_EQ(folder.SetValue(text.c_str() + 1, 260), S_OK);
  EXPECT_EQ(folder.GetValue(text.data(), 259), E_OUTOFMEMORY);
  EXPECT_EQ(folder.GetValue(text.data(), 260), S_OK);
}

TEST(PropertyTable, ChecksSizesAndLeavesTheUnknownToItsOwner) {
  struct Owner {
    HRESULT GetAnswer(uint32_t* out) { return StoreOut(out, 42); }
    Shared<uint64_t> kept;
  } owner;
  static constexpr GUID kAnswer = {1}, kKept = {2};
  static constexpr Property<Owner> kTable[] = {Property<Owner>::Of<uint32_t, &Owner::GetAnswer>(kAnswer),
                                               Property<Owner>::Field<&Owner::kept>(kKept)};
  constexpr SizeRule kExact = {SizeRule::kExactly, E_UNEXPECTED};

  uint64_t value = 7;
  EXPECT_EQ(SetTableProperty(kTable, owner, kKept, &value, 4, kExact), E_UNEXPECTED);
  EXPECT_EQ(SetTableProperty(kTable, owner, kKept, &value, 8, kExact), S_OK);
  EXPECT_EQ(owner.kept.Get(), 7u);
  // This entry has a getter but no setter, so the table gives no result at all rather than an
  // error code.
  EXPECT_EQ(SetTableProperty(kTable, owner, kAnswer, &value, 4, kExact), std::nullopt);

  uint32_t size = 8;
  EXPECT_EQ(GetTableProperty(kTable, owner, kAnswer, &value, &size, {SizeRule::kAtLeast, E_FAIL}), S_OK);
  // Only four bytes are written; the upper half of the value was already zero from the 7.
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(size, 4u);
}

TEST(ItemCollection, HandsOutItsValueItems) {
  ComPtr<IValueItem> item;
  ASSERT_EQ(CreateValueItem(IID_IValueItemAlias, item.PutVoid()), S_OK);
  const auto items = MakeObject<CItemCollection>();
  ASSERT_EQ(items->Add(item.Get()), S_OK);

  ComPtr<IValueItem> first;
  // One item was added, so index 1 is just past the end.
  EXPECT_EQ(items->GetItem(1, first.Put()), E_INVALIDARG);
  ASSERT_EQ(items->GetItem(0, first.Put()), S_OK);
  EXPECT_EQ(first, item);
  uint32_t value = 0;
  first->Get1(&value);
  EXPECT_EQ(value, 100000000u);
}

}  // namespace
}  // namespace zvmp
