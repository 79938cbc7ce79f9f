#include <future>
#include <map>
#include <memory>
#include <thread>

#include <gmock/gmock.h>

#include "framework/bit_reader.h"
#include "framework/disk_call.h"
#include "framework/language.h"
#include "framework/locator.h"
#include "framework/metadata.h"
#include "framework/module_folder.h"
#include "framework/names.h"
#include "framework/time_span.h"
#include "framework/url.h"
#include "framework/xml_file.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "support/child.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/test_clock.h"

namespace zvmp {
namespace {

using namespace std::string_view_literals;

TEST(BitReader, ReadsAcrossBytesAndRemembersAnOverrun) {
  const Bytes bytes = {0xE1, 0x23, 0x80, 0x00, 0x00, 0x00, 0x80, 0x02, 'a', 'b', 0x09};
  BitReader in(bytes);
  EXPECT_EQ(in.Skip(3).Bits(13), 0x123u);
  EXPECT_EQ(in.Bits64(33), 0x100000001u);

  BitReader inner = in.Sub(in.AlignToByte().U8());
  EXPECT_EQ(inner.U24(), 0u);
  EXPECT_FALSE(inner.Ok());
  EXPECT_TRUE(in.Ok());

  EXPECT_TRUE(in.Bytes(in.U8()).empty());
  EXPECT_FALSE(in.Ok());
  EXPECT_TRUE(in.AtEnd());
}

// The call that a parent's thread has under way about a folder never ends in the child of a fork, which has none of
// that thread: the child's own calls about the folder must not wait for it, nor give up because of it.
TEST(CallDisk, AForkedChildFindsNoCallOfItsParentUnderWay) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer lets the child of a fork start no thread";
#elif defined(__arm__)
  GTEST_SKIP() << "the emulator that runs the 32-bit ARM tests cannot start a thread in the child of a fork";
#endif
  constexpr unsigned kChildSeconds = 10;
  constexpr int kCalled = 0;
  constexpr int kRefused = 1;
  const test::TempFolder folder;
  const DiskFolders about = {folder.Wide()};
  const auto entered = std::make_shared<platform::Event>();
  const auto left = std::make_shared<platform::Event>();
  // The thread that waits for the call, and the call's own.
  std::atomic<pid_t> waiting = 0;
  const auto calling = std::make_shared<std::atomic<pid_t>>(0);
  std::thread parents_call([&] {
    waiting = gettid();
    (void)CallDisk(nullptr, about, [entered, left, calling] {
      *calling = gettid();
      entered->Set();
      left->Wait();
    });
  });
  ASSERT_TRUE(entered->Wait(test::kPatience));
  ASSERT_TRUE(test::AreAsleep({&waiting, calling.get()}));

  // Without waiting for an earlier call, which the parent's would be.
  EXPECT_EQ(test::ExitCodeOfChild(
                [&] { return CallDisk(nullptr, about, [] {}, EarlierCall::kGiveUp) ? kCalled : kRefused; },
                kChildSeconds),
            kCalled);
  left->Set();
  parents_call.join();
}

// A folder that answers serves each call in its own time: none waits behind another's ask.
TEST(CallDisk, CallsAboutAFolderThatAnswersAskItSideBySide) {
  constexpr int kCalls = 4;
  const test::TempFolder folder;
  const auto entered = std::make_shared<std::atomic<int>>(0);
  const auto all_in = std::make_shared<platform::Event>();
  std::vector<std::future<bool>> calls;
  for (int n = 0; n < kCalls; ++n) {
    calls.push_back(std::async(std::launch::async, [&] {
      return CallDisk(nullptr, {folder.Wide()}, [entered, all_in] {
        if (++*entered == kCalls) all_in->Set();
        all_in->Wait(test::kPatience);
      });
    }));
  }
  for (auto& call : calls) EXPECT_TRUE(call.get());
}

// Calls that ask a question while an ask of it about the same folder is under way take that ask's answer and ask
// nothing themselves. An answer that comes once all of them have given up is undone, once.
TEST(AskDisk, CallsThatAskOneQuestionTogetherShareOneAskAndItsUndo) {
  static constexpr DiskQuestion<int> kQuestion{"what the test asks"};
  constexpr int kAnswer = 7;
  const test::TempFolder folder;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "all give up" : "all wait");
    const auto asked = std::make_shared<std::atomic<int>>(0);
    const auto undone = std::make_shared<std::atomic<int>>(0);
    const auto answer = std::make_shared<platform::Event>();
    const auto ask = [asked, answer] {
      ++*asked;
      answer->Wait(test::kPatience);
      return kAnswer;
    };
    const auto undo = [undone](int&) { ++*undone; };
    platform::Event cuts[3];
    std::atomic<pid_t> callers[3] = {};
    std::future<std::optional<int>> calls[3];
    for (size_t n = 0; n < std::size(calls); ++n) {
      calls[n] = std::async(std::launch::async, [&, n] {
        callers[n] = gettid();
        return AskDisk<int>(&cuts[n], {folder.Wide()}, ask, undo, EarlierCall::kAwait, &kQuestion);
      });
      // The first asks, and the others come while it is under way.
      if (n == 0) {
        ASSERT_TRUE(test::Eventually([&] { return *asked == 1; }));
      }
    }
    ASSERT_TRUE(test::AreAsleep({&callers[1], &callers[2]}));
    if (cut) {
      for (auto& each : cuts) each.Set();
      for (auto& call : calls) EXPECT_EQ(call.get(), std::nullopt);
      answer->Set();
      EXPECT_TRUE(test::Eventually([&] { return *undone == 1; }));
    } else {
      answer->Set();
      for (auto& call : calls) EXPECT_EQ(call.get(), kAnswer);
    }
    EXPECT_EQ(*asked, 1);
    EXPECT_EQ(*undone, cut ? 1 : 0);
  }
}

// Once a call has given up on its ask, the folder is known not to answer: it is asked no more until that ask has
// ended, however often a call comes, and other folders are asked as before.
TEST(CallDisk, AFolderWhoseAskWasGivenUpOnIsAskedNoMoreUntilThatAskEnds) {
  constexpr Milliseconds kBrief = 10ms;
  const test::TempFolder folder;
  const DiskFolders about = {folder.Wide()};
  const auto asks = std::make_shared<std::atomic<int>>(0);
  const auto answered = std::make_shared<platform::Event>();
  const auto count = [asks] { ++*asks; };
  {
    const platform::CallDeadline brief(kBrief);
    EXPECT_FALSE(CallDisk(nullptr, about, [asks, answered] {
      ++*asks;
      answered->Wait(test::kPatience);
    }));
  }
  EXPECT_FALSE(CallDisk(nullptr, about, count, EarlierCall::kGiveUp));
  {
    const platform::CallDeadline brief(kBrief);
    EXPECT_FALSE(CallDisk(nullptr, about, count)) << "it waits for the earlier ask, within its patience";
  }
  EXPECT_TRUE(CallDisk(nullptr, {(folder / "other").u16string()}, count));
  // The first ask may begin after its call gave up.
  EXPECT_TRUE(test::Eventually([&] { return *asks == 2; }));

  auto next = std::async(std::launch::async, [&] { return CallDisk(nullptr, about, count); });
  answered->Set();
  EXPECT_TRUE(next.get());
  EXPECT_EQ(*asks, 3);
}

// Looks at a folder whose ask answers only when the test lets it, each within a part of its call's time, as the
// look at a player's folders is.
class ALookWithinAPartOfACall : public testing::Test {
 protected:
  static constexpr int kShare = 2;

  /// On a thread of its own; those of one question share the ask under way.
  std::future<std::optional<bool>> Look(const DiskQuestion<bool>* question = nullptr) {
    return std::async(std::launch::async, [this, question] {
      const platform::CallDeadline whole(kDiskPatience);
      const platform::CallDeadline part(kDiskPatience / kShare);
      const auto ask = [asked = asked_, answered = answered_] {
        asked->Set();
        return answered->Wait(test::kPatience);
      };
      return AskDisk<bool>(nullptr, about_, ask, nullptr, EarlierCall::kGiveUp, question);
    });
  }
  bool AwaitAsked() { return asked_->Wait(test::kPatience); }
  /// Moves the clock on until the look has given up, in steps, each given time to be heard: its wait may begin
  /// only after some of them, which it then does not count. How far it was moved.
  Milliseconds AdvanceUntilOver(std::future<std::optional<bool>>& look) {
    constexpr Milliseconds kStep = kDiskPatience / 16;
    constexpr auto kHeard = 100ms;
    Milliseconds moved{};
    while (moved < kDiskPatience && look.wait_for(kHeard) != std::future_status::ready) {
      clock_.Advance(kStep);
      moved += kStep;
    }
    return moved;
  }
  void Advance(Milliseconds time) { clock_.Advance(time); }
  /// Whether a call that gives up at once on a folder known not to answer asks it.
  bool AsksAgain() {
    const int before = asks_;
    return CallDisk(nullptr, about_, [this] { ++asks_; }, EarlierCall::kGiveUp) && asks_ == before + 1;
  }
  void Answer() { answered_->Set(); }

 private:
  test::TestClock clock_;
  const test::TempFolder folder_;
  const DiskFolders about_ = {folder_.Wide()};
  const std::shared_ptr<platform::Event> asked_ = std::make_shared<platform::Event>();
  const std::shared_ptr<platform::Event> answered_ = std::make_shared<platform::Event>();
  std::atomic<int> asks_ = 0;
};

// A look that gives up when its part runs out leaves a folder that is merely slow to the rest of the call: it is
// known not to answer only once the call's whole time has run out too.
TEST_F(ALookWithinAPartOfACall, MarksTheFolderAsNotAnsweringOnlyOnceTheWholeCallHasRunOut) {
  auto look = Look();
  ASSERT_TRUE(AwaitAsked());
  ASSERT_LT(AdvanceUntilOver(look), kDiskPatience);
  EXPECT_EQ(look.get(), std::nullopt);
  EXPECT_TRUE(AsksAgain()) << "the part marked the folder";

  Advance(kDiskPatience);
  EXPECT_FALSE(AsksAgain());
  Answer();
  EXPECT_TRUE(test::Eventually([&] { return AsksAgain(); }));
}

// Looks that come one after another, each sharing the ask under way and giving up with only a part of its time
// spent, do not put off the folder's mark for good: once the first of them has run out of its whole time with the
// ask unanswered, the folder is known not to answer.
TEST_F(ALookWithinAPartOfACall, ThatComesLaterDoesNotPutOffTheMarkThatTheFirstGives) {
  static constexpr DiskQuestion<bool> kLook{"what the test looks at"};
  auto first = Look(&kLook);
  ASSERT_TRUE(AwaitAsked());
  AdvanceUntilOver(first);
  ASSERT_EQ(first.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(first.get(), std::nullopt);
  // The next comes while the first's whole time has yet to run out.
  auto second = Look(&kLook);
  AdvanceUntilOver(second);
  ASSERT_EQ(second.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(second.get(), std::nullopt);

  EXPECT_FALSE(AsksAgain()) << "the later call put off the mark";
  Answer();
  EXPECT_TRUE(test::Eventually([&] { return AsksAgain(); }));
}

TEST(Locator, ParsesEachFormOfPath) {
  const struct {
    std::u16string_view path;
    TuneLocator expected;
    std::u16string formatted;
  } cases[] = {
      {u"474000KHz/8000KHz/PLATFORMID=5", TuneLocator::FromFrequency(474000, 8000), u"474000KHz/8000KHz/"},
      {u"CH27/", TuneLocator::FromChannel(27), u"CH27/"},
      {u"\"A B\"/", TuneLocator::FromName(u"a b"), u"\"A B\"/"},
      {u"x/PLATFORMID=5", TuneLocator::FromPlatform(5), u"5/"},
      {u"5/ rest", TuneLocator::FromText(u"5/"), u""},
      {u"474000KHz/", TuneLocator::FromText(u"474000KHz/"), u""},
  };
  for (const auto& [path, expected, formatted] : cases) {
    const TuneLocator parsed = ParseLocatorPath(path);
    EXPECT_TRUE(LocatorPathEquals(parsed, expected)) << ToUtf8(path);
    EXPECT_EQ(parsed.trailing_value, expected.trailing_value);
    EXPECT_EQ(FormatLocatorPath(parsed), formatted);
  }
  EXPECT_FALSE(LocatorPathEquals(TuneLocator::FromFrequency(1, 2), TuneLocator::FromFrequency(1, 3)));
  EXPECT_FALSE(IsLocatorValid(TuneLocator::FromFrequency(474000, 0)));
  EXPECT_TRUE(IsLocatorValid(TuneLocator::FromText(u"http://h")));
}

TEST(Locator, AnAwkwardNameSurvivesTheWholeText) {
  const std::u16string text = BuildLocator(u"TS", FormatLocatorPath(TuneLocator::FromName(u"\\a b\\50%.ts")));
  EXPECT_EQ(text, u"TS://%22%5Ca%20b%5C50%25.ts%22/?");
  const LocatorParts parts = ParseLocator(text + u"1/2/3");
  EXPECT_EQ(parts.scheme, u"TS");
  EXPECT_EQ(parts.query, u"1/2/3");
  EXPECT_EQ(ParseLocatorPath(parts.path).Text(), u"\\a b\\50%.ts");
}

TEST(Locator, StopsAtItsLimits) {
  EXPECT_EQ(BuildLocator(u"ab", std::u16string(3000, u' ')).size(), 5u + 680 * 3);
  EXPECT_EQ(ParseLocator(u"s://" + std::u16string(3000, u'x') + u"?q").path.size(), 259u);
  EXPECT_EQ(ParseLocatorPath(std::u16string(3000, u'x')).Text().size(), 2047u);
  EXPECT_EQ(ParseLocator(u"no scheme").path, u"");
}

TEST(Url, LeavesEscapesOutsideItsTableStanding) {
  EXPECT_EQ(UrlUnescape(u"a%20b%E4%7e"), u"a b%E4~");
  EXPECT_EQ(UrlUnescape(u"50% off%2f%2520%4"), u"50% off/%20%4");
}

TEST(Names, AreMadeSafeForFilesAndGivenToComponents) {
  EXPECT_EQ(SanitizeFileName(u"../News\t 9:00"), u"___News_9_00");
  EXPECT_EQ(FormatComponentName(ComponentCategory::kDsmcc, 2), u"DSMCC NO2");
  EXPECT_EQ(FormatComponentName(ComponentCategory::kUnknown, 0), u"Unknown NO0");
}

TEST(Folders, AreMadeUpToTheLastSeparator) {
  const test::TempFolder folder;
  EXPECT_TRUE(CreateDirectoryPath(folder.Wide() + u"EPG\\131073//a\\file"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "EPG/131073/a"));
  EXPECT_FALSE(std::filesystem::exists(folder / "EPG/131073/a/file"));

  test::WriteFile(folder / "plain", "");
  EXPECT_FALSE(CreateDirectoryPath(folder.Wide() + u"plain/"));
  EXPECT_FALSE(CreateDirectoryPath(u"name"));
}

// A folder that is there, or whose parent is, is made without asking the disk about the folders above it, which
// on a share that answers slowly would each take as long.
TEST(Folders, AreMadeAskingTheDiskAboutNoFolderAboveOneThatIsThere) {
  struct Reached final : platform::DiskFaults {
    void Reach(const std::string& path) override {
      const std::string folder = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
      if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    }
    std::vector<std::string> folders;
  };
  const test::TempFolder root;
  std::filesystem::create_directories(root / "share/recordings");
  const std::string top = root.Path().string();
  const struct {
    std::string made;
    std::vector<std::string> asked;
  } cases[] = {{"share/recordings", {"share/recordings"}}, {"share/new", {"share/new"}}};
  for (const auto& [made, asked] : cases) {
    SCOPED_TRACE(made);
    const auto reached = std::make_shared<Reached>();
    platform::SetDiskFaults(reached);
    const bool is_made = CreateDirectoryPath(ToUtf16(top + "/" + made + "/"));
    platform::SetDiskFaults(nullptr);
    EXPECT_TRUE(is_made);
    EXPECT_TRUE(std::filesystem::is_directory(root / made));
    std::vector<std::string> expected;
    for (const auto& folder : asked) expected.push_back(top + "/" + folder);
    EXPECT_EQ(reached->folders, expected);
  }
}

TEST(ModuleFolder, IsCutFromTheFileNameOrGivenWithOrWithoutItsSeparator) {
  const std::u16string at_load = ModuleFolder();
  EXPECT_EQ(InitModuleFolder(u"\\Windows\\ZVMPSDK.dll"), 9u);
  EXPECT_EQ(InitModuleFolder(u"ZVMPSDK.dll"), 0u);
  EXPECT_FALSE(SetModuleFolder(std::u16string(260, u'x')));
  // With its separator, this one would be as long.
  EXPECT_FALSE(SetModuleFolder(std::u16string(259, u'x')));
  EXPECT_EQ(ModuleFolder(), u"\\Windows\\");
  // A folder named without its separator gets the one that the system reads; the rest is kept as it was given.
  const struct {
    std::u16string_view given, stored;
  } cases[] = {{u"/opt/tv", u"/opt/tv/"}, {u"/opt/tv/", u"/opt/tv/"}, {u"C:\\TV", u"C:\\TV/"}, {u"tv\\", u"tv\\"}};
  for (const auto& [given, stored] : cases) {
    EXPECT_TRUE(SetModuleFolder(given));
    EXPECT_EQ(ModuleFolder(), stored);
  }
  SetModuleFolder(at_load);
}

TEST(Xml, IsReadThroughABackslashPathWithANonAsciiName) {
  const test::TempFolder folder;
  test::WriteFile(folder / "a/地域.xml", "<r><!-- c --><Area name='東京 &amp; x'/>text<Other/></r>");
  test::WriteFile(folder / "bad.xml", "<r><Area></r>");

  const auto root = ParseXmlFile(folder.Wide() + u"a\\地域.xml");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].WideAttribute("name"), u"東京 & x");
  EXPECT_EQ(root->children[1].Attribute("name"), nullptr);
  EXPECT_FALSE(ParseXmlFile(folder.Wide() + u"bad.xml"));
  EXPECT_FALSE(ParseXmlFile(folder.Wide() + u"missing.xml"));
}

TEST(Xml, SaysNothingOnTheStandardErrorOfAFileItCannotRead) {
  const test::TempFolder folder;
  test::WriteFile(folder / "sjis.xml", "<?xml version='1.0' encoding='Shift_JIS'?><r a='\xff\xff\xfe'/>");
  test::WriteFile(folder / "bad.xml", "<r><Area></r>");
  for (const char16_t* name : {u"sjis.xml", u"bad.xml"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ParseXmlFile(folder.Wide() + name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(TimeSpan, PassesADayAndMarksANegativeResult) {
  EXPECT_EQ(MillisecondsToTime(90'061'001), (SYSTEMTIME{0, 0, 0, 0, 25, 1, 1, 1}));
  EXPECT_EQ(AddTime({.day = 9, .hour = 23, .minute = 30}, {.minute = 45}), (SYSTEMTIME{.hour = 24, .minute = 15}));
  EXPECT_EQ(AddTime({.hour = 1}, {.hour = 2}, false).year, 0xFFFF);
  EXPECT_EQ(CompareTime({.day = 1, .hour = 9}, {.day = 3}), -2);
  EXPECT_EQ(CompareTime({.day_of_week = 1, .milliseconds = 5}, {}), 0);
}

TEST(Language, PacksItsFirstLetterLowest) {
  EXPECT_EQ(PackLanguageCode(*LookupCountry(81)), 0x6E706Au);
  EXPECT_EQ(UnpackLanguageCode(0x726F70), MakeLanguageCode("por"));
  LanguageCode empty = {};
  EXPECT_EQ(PackLanguageCode(&empty), 0x412F4Eu);
  EXPECT_EQ(empty, UnpackLanguageCode(0));
}

EngineMetadataItem Item(MetadataKind kind, std::string_view bytes) {
  return {0, kind, bytes.data(), static_cast<uint32_t>(bytes.size())};
}

TEST(Metadata, IsDecodedByKindAndHint) {
  const struct {
    EngineMetadataItem item;
    CodePageMask hint;
    std::optional<std::u16string> text;
  } cases[] = {
      {Item(MetadataKind::kInteger, "\xFB\xFF\xFF\xFF"), 0, u"-5"},
      {Item(MetadataKind::kInteger, "\x01"), 0, std::nullopt},
      {Item(MetadataKind::kMultiByte, "\xC4\xE3"), 14, u"你"},
      {Item(MetadataKind::kMultiByte, "\xA4\x40"), 4, u"一"},
      {Item(MetadataKind::kMultiByte, "\xC3\xA9"), 1, u"é"},
      {Item(MetadataKind::kUtf8, "\xEF\xBB\xBFhi"), 0, u"hi"},
      {Item(MetadataKind::kUtf16, "\xFF\xFEh\0i\0!"sv), 0, u"hi"},
      {Item(MetadataKind::kMacRoman, "\x8E"), 0, u"é"},
      {Item(MetadataKind::kJpeg, "x"), 0, std::nullopt},
  };
  for (const auto& [item, hint, text] : cases) EXPECT_EQ(DecodeMetadataText(&item, hint), text);
}

TEST(Metadata, TheHintIsWhatAllTextsOfAFileFit) {
  EXPECT_EQ(GuessCodePages(AsBytes("\xC4\xE3")), 15u);
  EXPECT_EQ(GuessCodePages(AsBytes("a\xC4\xE3")), 1u);

  std::map<uint32_t, EngineMetadataItem> tags = {{2, Item(MetadataKind::kMultiByte, "plain")}};
  const auto lookup = [&](uint32_t type) { return tags.contains(type) ? &tags[type] : nullptr; };
  EXPECT_EQ(GetEngineMetadata(lookup), 1u);
  tags[3] = Item(MetadataKind::kMultiByte, "\xC4\xE3");
  tags[5] = Item(MetadataKind::kMultiByte, "\0"sv);
  tags[7] = Item(MetadataKind::kMultiByte, "\xA4\x40");
  EXPECT_EQ(GetEngineMetadata(lookup), 12u);
}

TEST(Metadata, APictureHasAPathOnlyWhenItWasWritten) {
  const test::TestClock clock(test::TestClock::kStopped, 1234ms);
  const test::TempFolder folder;
  const EngineMetadataItem item = Item(MetadataKind::kPng, "bytes");
  EXPECT_EQ(SaveMetadataPicture(item, folder.Wide()).path, folder.Wide() + u"1234.png");
  EXPECT_EQ(SaveMetadataPicture(item, folder.Wide()).path, folder.Wide() + u"1235.png");
  EXPECT_EQ(AsText(test::ReadFile(folder / "1234.png")), "bytes");

  const MetadataPicture unwritten = SaveMetadataPicture(item, folder.Wide() + u"missing/");
  EXPECT_EQ(unwritten.path, u"");
  const std::string locator = ToUtf8(BuildMetadataPictureLocator(unwritten.type, unwritten.data));
  EXPECT_THAT(locator, ::testing::MatchesRegex("MetaDataPic://0x[0-9a-f]{8,}\\?type=PNG,length=5,encrypt=BASE64"));
  EXPECT_EQ(std::stoull(locator.substr(14), nullptr, 16), reinterpret_cast<uintptr_t>(unwritten.data.data()));
}

}  // namespace
}  // namespace zvmp
