#include <sys/stat.h>

#include <fstream>
#include <future>
#include <latch>

#include <openssl/evp.h>

#include "framework/disk_call.h"
#include "guide/ts_service.h"
#include "player/record/part_writer.h"
#include "player_fixture.h"
#include "support/failing_disk.h"
#include "support/heard_lines.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

/// On the PIDs 0x100 to 0x103 in turn; each has its number, and sync bytes in its payload.
Bytes Packets(size_t count) {
  Bytes stream(count * 188);
  for (size_t n = 0; n < count; ++n) {
    uint8_t* packet = &stream[n * 188];
    std::ranges::copy(Bytes{0x47, 1, static_cast<uint8_t>(n % 4), 0x10}, packet);
    for (size_t i = 4; i < 188; ++i) packet[i] = static_cast<uint8_t>(n >> (i % 3 * 7) | 0x80);
    packet[110 + n % 7] = 0x47;
  }
  return stream;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t size = SIZE_MAX) {
  return ToBytes(ByteSpan(bytes).subspan(from, std::min(size, bytes.size() - from)));
}

/// Block by block, from the description of the file format.
Bytes Decrypt(Bytes bytes, const Bytes& key) {
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  if (key.size() != 16 || bytes.size() % 376 != 0) return {};
  EVP_DecryptInit(aes.get(), EVP_aes_128_ecb(), key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(aes.get(), 0);
  const auto decrypt = [&](uint8_t* first_half, uint8_t* second_half) {
    uint8_t block[16];
    int size = 0;
    std::copy_n(second_half, 8, std::copy_n(first_half, 8, block));
    EVP_DecryptUpdate(aes.get(), block, &size, block, 16);
    std::copy_n(block, 8, first_half);
    std::copy_n(block + 8, 8, second_half);
  };
  for (uint8_t* unit = bytes.data(); unit != bytes.data() + bytes.size(); unit += 376) {
    for (size_t i = 0; i < 176; i += 16) {
      decrypt(unit + 4 + i, unit + 12 + i);
      decrypt(unit + 200 + i, unit + 208 + i);
    }
    decrypt(unit + 180, unit + 192);
  }
  return bytes;
}

TEST(TsPacketCipher, GivesWholeUnitsHoweverTheStreamIsCut) {
  const RecordingKey key = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  const Bytes clear = Packets(1000);
  const struct {
    size_t in, out;
  } calls[] = {{188, 0}, {188, 376}, {1000, 752}, {1, 0}, {127, 376}, {186'496, 186'496}};
  for (const AesMethod method : {AesMethod::kFastest, AesMethod::kOpenSsl}) {
    auto cipher = CAesTsPacketCipher::Create(key, method);
    Bytes encrypted;
    ByteSpan rest = clear;
    for (const auto& call : calls) {
      ByteSpan out;
      ASSERT_EQ(cipher->Process(rest.first(call.in), &out), S_OK);
      EXPECT_EQ(out.size(), call.out);
      Append(encrypted, out);
      rest = rest.subspan(call.in);
    }
    EXPECT_TRUE(Decrypt(encrypted, ToBytes(key.bytes)) == clear);
  }
}

// The example of FIPS 197, appendix C.1, as the first, the split and the last block of a unit.
TEST(TsPacketCipher, EncryptsTheStandardsExample) {
  const RecordingKey key = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  const Bytes plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const Bytes encrypted = {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                           0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
  const auto place = [](const Bytes& block, Bytes& unit) {
    std::copy_n(block.begin(), 16, unit.begin() + 4);
    std::copy_n(block.begin(), 8, unit.begin() + 180);
    std::copy_n(block.begin() + 8, 8, unit.begin() + 192);
    std::copy_n(block.begin(), 16, unit.begin() + 360);
  };
  Bytes unit = Packets(2), expected = unit;
  place(plain, unit);
  place(encrypted, expected);
  for (const AesMethod method : {AesMethod::kFastest, AesMethod::kOpenSsl}) {
    auto cipher = CAesTsPacketCipher::Create(key, method);
    ByteSpan out;
    ASSERT_EQ(cipher->Process(unit, &out), S_OK);
    for (const auto& [from, size] : {std::pair{0, 20}, {180, 8}, {188, 12}, {360, 16}}) {
      EXPECT_EQ(ToBytes(out.subspan(from, size)), Slice(expected, from, size)) << from;
    }
  }
}

TEST(PacketSelector, FindsThePacketsAtTheStartAndAfterDamageAndKeepsThoseWanted) {
  const Bytes packets = Packets(400);
  Bytes stream = Slice(packets, 100, 200 * 188 - 100);
  Append(stream, Bytes(5, 0));
  Append(stream, Slice(packets, 200 * 188));
  Bytes expected;
  for (size_t n = 1; n < 400; ++n) {
    if (n % 4 != 2) Append(expected, Slice(packets, n * 188, 188));
  }

  for (const size_t block : {size_t{1}, size_t{187}, stream.size()}) {
    PacketSelector selector;
    selector.SetPids(std::to_array<uint32_t>({0x100, 0x101, 0x103, kNoId}));
    Bytes selected;
    for (size_t at = 0; at < stream.size(); at += block) {
      for (ByteSpan in = ByteSpan(stream).subspan(at, std::min(block, stream.size() - at)); !in.empty();)
        Append(selected, selector.Take(in));
    }
    EXPECT_TRUE(selected == expected) << block;
  }
}

TEST(PartFiles, CutALongNameAndRefuseAFolderThatLeavesNoRoom) {
  const TempFolder folder;
  for (const std::u16string_view letter : {u"a", u"\u653E", u"\U0001F4FA"}) {
    RecordingPlan plan = {.folder = folder.Wide(), .extension = u"ts"};
    for (int i = 0; i < 260; ++i) plan.name_prefix += letter;
    PartFiles files(plan);
    const RecordingKey key;
    EXPECT_TRUE(files.CreateNext(&key));
    EXPECT_EQ(ToUtf16(ToUtf8(files.Name())), files.Name());
  }
  EXPECT_EQ(folder.Files().size(), 6u);

  std::vector<RecorderCode> codes;
  const RecordingPlan plan = {
      .folder = folder.Wide() + std::u16string(240, u'/'),
      .report = [&](RecorderCode code, const char16_t*, uint64_t) { codes.push_back(code); }};
  PartWriter writer(plan);
  EXPECT_FALSE(writer.WriteChunk(Packets(1)));
  EXPECT_FALSE(writer.WriteChunk(Packets(1)));
  EXPECT_THAT(codes, ElementsAre(RecorderCode::kOpenFailed));
}

// The MP4 module renames its file to the name once it plays: a transport-stream part to another name of that file,
// a hard or a symbolic link, then waits for the MP4 recording as for any writer of its file, and fails, leaving the
// file as the module wrote it.
TEST(PartFiles, LeaveAloneTheFileThatTheMp4ModuleMadeAtItsNameUnderItsOtherNames) {
  const TempFolder folder;
  // A full name is that of the first of the parts.
  const fs::path made = folder / "rec/clip000.mp4";
  fs::create_directories(made.parent_path());
  PartFiles mp4({.format = kRecordMp4, .folder = made.parent_path().u16string(), .full_file_name = u"clip.mp4"});
  ASSERT_TRUE(mp4.ClaimName());
  WriteFile(folder / "rec/staged.tmp", "as the module wrote it");
  fs::rename(folder / "rec/staged.tmp", made);
  fs::create_hard_link(made, folder / "hard000.ts");
  fs::create_symlink(made, folder / "soft000.ts");
  const TestClock hastened(10'000);  // The writer's patience runs out at once.
  for (const char16_t* name : {u"hard.ts", u"soft.ts"}) {
    SCOPED_TRACE(ToUtf8(name));
    PartFiles ts({.folder = folder.Wide(), .full_file_name = name});
    const RecordingKey key;
    EXPECT_FALSE(ts.CreateNext(&key));
    EXPECT_FALSE(ts.CreateNext(nullptr));
  }
  EXPECT_EQ(ReadFile(made), ToBytes(AsBytes("as the module wrote it")));
  EXPECT_THAT(folder.Files(), ::testing::UnorderedElementsAre("hard000.ts", "soft000.ts", "rec/clip000.mp4"))
      << "no key file is left";
}

/// The part of a start's patience that the look at the folders of its settings takes at most.
constexpr Milliseconds kLooksShare = kDiskPatience / 2;

/// With the clock stopped, every recording begins in the same second.
class RecordingTest : private TestClock, public PlayerTest {
 protected:
  RecordingTest() {
    Begin(kLiveTv);
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / "rec").u16string().c_str());
  }
  ~RecordingTest() override { player->Close(); }

  void Begin(uint32_t type) {
    Start(type);
    const auto service = control->AddService();
    service->SetName(u"Multiplex", 9);
    service->SetText2(u"News/24", 7);
    Notify(ZVMP_EV_DTV_Connected, ToParam(u"ts"));
  }
  /// So that the waits that a stop gives up after pass at once.
  void Hasten() { SetSpeed(10'000); }
  using TestClock::Advance;

  /// A call on a thread of its own, whose waits the clock watches.
  template <typename Result>
  struct Watched {
    std::future<Result> result;
    std::thread::id thread;
    bool Returned() const { return result.wait_for(0s) == std::future_status::ready; }
  };
  template <typename Call>
  auto CallWatched(Call call) -> Watched<decltype(call())> {
    const auto begun = std::make_shared<std::promise<std::thread::id>>();
    auto thread = begun->get_future();
    auto result = std::async(std::launch::async, [this, begun, call = std::move(call)] {
      Watch();
      begun->set_value(std::this_thread::get_id());
      return call();
    });
    return {std::move(result), thread.get()};
  }
  /// Until the call is in a wait that has looked at the clock since this was called, or has returned.
  template <typename Result>
  bool AwaitWait(const Watched<Result>& call) {
    ForgetWaits();
    return Eventually([&] { return HasWaited(call.thread) || call.Returned(); });
  }
  /// Moves the clock through a start into a folder that does not answer, which looks at the folder until its look's
  /// share of the time has passed, and then makes it until the rest has: each wait is heard, and holds one thread
  /// in the disk.
  void PassTheLookThenTheRest(StalledPaths& disk, const Watched<HRESULT>& start) {
    ASSERT_TRUE(disk.AwaitHeld());
    ASSERT_TRUE(AwaitWait(start));
    Advance(kLooksShare);
    ASSERT_TRUE(disk.AwaitHeld(2)) << "the start makes the folder once the look has given up";
    ASSERT_TRUE(AwaitWait(start));
    Advance(kDiskPatience - kLooksShare);
  }
  /// Advances the clock by `step` each time that every one of `calls` that has not returned waits on it, until all
  /// have returned: no step comes before a call's time has begun, nor goes unheard. A wait that begins takes the
  /// time that is left when it looks, which a step may have moved on just before. How far the clock moved.
  template <typename Result>
  Milliseconds StepUntilReturned(std::vector<Watched<Result>>& calls, Milliseconds step) {
    Milliseconds moved{};
    EXPECT_TRUE(Eventually([&] {
      bool returned = true;
      for (const auto& call : calls) {
        if (call.Returned()) continue;
        if (!HasWaited(call.thread)) return false;
        returned = false;
      }
      if (!returned) {
        Advance(step);
        moved += step;
      }
      return returned;
    }));
    return moved;
  }
  void Set(uint32_t id, int32_t value) { ASSERT_EQ(As<IPlayerSettings>()->SetSettingValue(id, value), S_OK); }
  /// So that those waits last until what they wait for comes.
  void StopClock() { SetSpeed(kStopped); }
  /// So that the waits take as long as the disk's calls, which take real time.
  void RunClock() { SetSpeed(1); }
  HRESULT SetFileName(const char16_t* name) {
    return As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FILE_NAME, name);
  }

  /// Hands the stream over in one call of the engine's.
  void FeedAtOnce(ByteSpan stream) {
    const EngineCallbackTable callbacks = engine->Callbacks();
    const uint8_t* data = stream.data();
    const auto size = static_cast<uint32_t>(stream.size());
    callbacks.ts_data(&size, &data, callbacks.context);
  }

  /// Hands the stream over as the engine does, slowly enough for the ring.
  void Feed(ByteSpan stream) {
    const EngineCallbackTable callbacks = engine->Callbacks();
    const size_t before = Written();
    for (size_t at = 0; at < stream.size(); at += 10'000) {
      const uint8_t* data = &stream[at];
      const auto size = static_cast<uint32_t>(std::min<size_t>(10'000, stream.size() - at));
      callbacks.ts_data(&size, &data, callbacks.context);
      if (at < 800'000) continue;
      ASSERT_TRUE(Eventually([&] { return Written() + 800'000 > before + at; }));
    }
  }
  void Record(ByteSpan stream) {
    ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
    EXPECT_EQ(State(), kPlayerRecording);
    Feed(stream);
    ASSERT_EQ(As<IRecording>()->StopRecording(), S_OK);
    EXPECT_EQ(State(), kPlayerPlaying);
  }
  size_t Written() {
    size_t size = 0;
    for (const std::string& name : out.Files()) size += static_cast<size_t>(fs::file_size(out / name));
    return size;
  }

  /// Records `first` into `clip000.ts` of the folder, whose writes the disk holds, until a stop lets the writer go.
  void LetGoOfAStuckWriter(StuckDisk& disk, ByteSpan first) {
    ASSERT_EQ(SetFileName(u"clip.ts"), S_OK);
    ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
    FeedAtOnce(first);
    ASSERT_TRUE(disk.AwaitHeld());
    Hasten();
    EXPECT_EQ(As<IRecording>()->StopRecording(), S_FALSE) << "the writer was let go";
  }
  /// Starts a recording of a file that another writer holds: its writer waits for the file as long as a hastened
  /// stop would, and then ends the recording with `OpenFailed` alone. The name that the event gives.
  std::u16string RefusedRecording() {
    std::u16string refused;
    host->SetHandler([&](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_RECORD_OpenFailed) refused = FromParam<char16_t>(event.p1);
    });
    // Only the writer's wait for the file is hastened: the start's own wait for the folder would run out at once.
    EXPECT_EQ(As<IRecording>()->StartRecording(), S_OK);
    Hasten();
    FeedAtOnce(Packets(1400));
    // The recording ends before its event has reached the host.
    EXPECT_TRUE(host->Await(ZVMP_EV_RECORD_OpenFailed));
    AwaitEnd();
    EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_RECORD_OpenFailed));
    host->SetHandler(nullptr);
    return refused;
  }

  /// One more player that plays a live service, as the test's own does, and records into `folder`.
  ComPtr<IMediaPlayerControl> AnotherPlayer(const fs::path& folder) {
    const ComPtr<FakeControl> own_control = control;
    auto other = MakePlayer();
    EXPECT_EQ(other->Open(MakeObject<FakeContext>(kLiveTv).Get(), nullptr, nullptr, 1, host.Get()), S_OK);
    control->AddService()->SetName(u"Multiplex", 9);
    EXPECT_EQ(other->Play(), S_OK);
    other.As<IEventSink>()->OnEvent(1, ZVMP_EV_DTV_Connected, ToParam(u"ts"), 0);
    EXPECT_EQ(other.As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, folder.u16string().c_str()),
              S_OK);
    control = own_control;
    return other;
  }

  fs::path Part(const std::string& end) { return out / ("rec/News_24_2026_01_31_12_00_00_" + end); }
  std::vector<uint32_t> Reports() { return host->Codes(ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_WriteFailed); }
  void AwaitEnd() {
    ASSERT_TRUE(Eventually([&] { return State() == kPlayerPlaying; }));
  }

  TempFolder out;
};

// The folder is named without a separator at its end, as a host names any folder.
TEST_F(RecordingTest, KeepsEveryPacketOfShortRecordingsAndOverwritesOnlyAFullFileName) {
  const Bytes stream = Packets(50);
  std::vector<std::string> named;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_RECORD_FileOpened || event.code == ZVMP_EV_RECORD_FileClosed)
      named.push_back(ToUtf8(FromParam<char16_t>(event.p1)));
  });
  Record(Slice(stream, 20, 49 * 188));
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_FileClosed));
  EXPECT_THAT(named, ElementsAre(Part("000.ts").string(), Part("000.ts").string())) << "as the system names it";
  EXPECT_EQ(As<IRecording>()->StopRecording(), E_ACCESSDENIED);

  EXPECT_EQ(SetFileName(u"clip"), E_FAIL);
  ASSERT_EQ(SetFileName(u"clip.m2t"), S_OK);
  Record(stream);
  Record(Packets(3));
  EXPECT_EQ(ReadFile(out / "rec/clip000.m2t"), Packets(3));

  ASSERT_EQ(SetFileName(u""), S_OK);
  Record(stream);
  EXPECT_EQ(ReadFile(Part("000.ts")), Slice(stream, 188, 48 * 188));
  EXPECT_EQ(ReadFile(Part("001.ts")), stream);
  EXPECT_EQ(out.Files().size(), 3u);
  host->SetHandler(nullptr);
}

TEST_F(RecordingTest, KeepsThePidsThatTheServiceListsAndFollowsTheirChanges) {
  struct Service final : TsStandardService<IDVBTTVService, IDVBTTVServiceSetup> {
    std::vector<uint32_t> PidList() override { return pids; }
    std::vector<uint32_t> pids = {0x101};
  };
  const auto service = MakeObject<Service>();
  control->AddService({}, service);
  const Bytes stream = Packets(4);
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  Feed(stream);
  Bytes expected = Slice(stream, 188, 188);
  for (const uint32_t event : {ZVMP_EV_CMD_EngineStreamsChanged, ZVMP_EV_DTV_TuneDone}) {
    // More than there is room for.
    service->pids.assign(70, service->pids[0] + 1);
    Notify(event);
    Feed(stream);
    Append(expected, Slice(stream, (service->pids[0] - 0x100) * 188, 188));
  }
  ASSERT_EQ(As<IRecording>()->StopRecording(), S_OK);
  EXPECT_EQ(ReadFile(out / out.Files().at(0)), expected);
}

TEST_F(RecordingTest, WritesCmmbFramesAsTheyComeIntoTheDefaultFolder) {
  Begin(SOURCE_TYPE_CMMB | SOURCE_DELIVERY_LIVE);
  Notify(ZVMP_EV_DTV_Connected, ToParam(u"mfs"));
  As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, u"");
  std::string opened;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_RECORD_FileOpened) opened = ToUtf8(FromParam<char16_t>(event.p1));
  });
  Record(Bytes{1, 2, 3});
  host->SetHandler(nullptr);
  const fs::path written = folder / "Record/Multiplex_2026_01_31_12_00_00_000.mfs";
  EXPECT_THAT(ReadFile(written), ElementsAre(1, 2, 3));
  EXPECT_EQ(opened, written.string());
}

// The writer is held while the ring is overfilled. A gap counts against the part that holds the bytes before it,
// which the writer may not yet have begun when the drop comes. CMMB frames are written as they come, and so each is
// taken or dropped whole.
TEST_F(RecordingTest, APartThatLacksWhatTheFullRingDroppedSaysHowManyBytesAndTheLogSaysSoOnce) {
  // The ring's room and the writer's turn: 1 MiB and 32 KiB, in whole units of 376 bytes.
  constexpr size_t kRing = 1'048'288;
  constexpr size_t kTurn = 32'712;
  constexpr size_t kFrame = 100'000;
  // Whichever write the writer is held in, the ring then holds three frames.
  constexpr size_t kInRing = 3 * kFrame;
  constexpr size_t kFitting = 7;     // Of the ten frames that come next.
  constexpr size_t kSmall = 40'000;  // Fits after them, and one more frame does not.
  constexpr uintptr_t kDropped = 3 * kFrame + kFrame;
  const struct {
    const char* held;
    size_t after;                    // The writer is held once that part has this many bytes.
    size_t written_before;           // Up to that write.
    std::vector<uintptr_t> dropped;  // From each part's FileClosed: the last one lacks what was dropped.
  } cases[] = {
      {"clip000.mfs", 0, 0, {kDropped}},
      {"clip001.mfs", 0, kRing, {0, kDropped}},
      {"clip000.mfs", 17 * kTurn, 17 * kTurn, {0, kDropped}},
  };

  Begin(SOURCE_TYPE_CMMB | SOURCE_DELIVERY_LIVE);
  Notify(ZVMP_EV_DTV_Connected, ToParam(u"mfs"));
  Set(ZVMP_PROP_RECORD_FILE_SIZE, 1);
  ASSERT_EQ(SetFileName(u"clip.mfs"), S_OK);
  const auto log = std::make_shared<HeardLines>();
  SetLogListener(log);
  uint8_t number = 0;
  const auto frame = [&](size_t size) {
    Bytes bytes(size);
    ++number;
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(number * 31 + i % 251);
    return bytes;
  };
  for (const auto& [held, after, written_before, dropped] : cases) {
    SCOPED_TRACE(written_before);
    host->Clear();
    StuckDisk disk(held, after);
    ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
    Bytes kept = frame(written_before);
    Feed(kept);
    for (size_t n = 0; n < kInRing / kFrame; ++n) {
      const Bytes taken = frame(kFrame);
      FeedAtOnce(taken);
      Append(kept, taken);
    }
    ASSERT_TRUE(disk.AwaitHeld());
    for (size_t n = 0; n < 10; ++n) {
      const Bytes offered = frame(kFrame);
      FeedAtOnce(offered);
      if (n < kFitting) Append(kept, offered);
    }
    const Bytes small = frame(kSmall);
    FeedAtOnce(small);
    Append(kept, small);
    FeedAtOnce(frame(kFrame));

    disk.Release();
    ASSERT_EQ(As<IRecording>()->StopRecording(), S_OK);
    std::vector<uintptr_t> heard;
    for (const LoggedEvent& event : Heard({ZVMP_EV_RECORD_FileClosed})) heard.push_back(event.p2);
    EXPECT_EQ(heard, dropped);
    Bytes written = ReadFile(out / "rec/clip000.mfs");
    if (dropped.size() > 1) Append(written, ReadFile(out / "rec/clip001.mfs"));
    EXPECT_TRUE(written == kept);
    EXPECT_THAT(log->Lines("[TsRecording]"),
                ElementsAre(::testing::AllOf(::testing::HasSubstr(Format("clip%.3u.mfs", dropped.size() - 1)),
                                             ::testing::HasSubstr(" " + std::to_string(kDropped) + " bytes"))));
    log->Clear();
    fs::remove_all(out / "rec");
  }

  // A recording that loses nothing says 0, and the log nothing.
  host->Clear();
  Record(frame(kRing + kFrame));
  std::vector<uintptr_t> heard;
  for (const LoggedEvent& event : Heard({ZVMP_EV_RECORD_FileClosed})) heard.push_back(event.p2);
  EXPECT_THAT(heard, ElementsAre(0, 0));
  EXPECT_THAT(log->Lines("[TsRecording]"), IsEmpty());
  SetLogListener(nullptr);
}

TEST_F(RecordingTest, EncryptsPartsThatEachDecryptAlone) {
  Set(ZVMP_PROP_RECORD_ENCRYPT, 1);
  Set(ZVMP_PROP_RECORD_FILE_SIZE, 1);
  const Bytes stream = Packets(12'001);
  Record(stream);
  constexpr size_t kPartSize = 1'048'288;
  for (const size_t n : {0, 1, 2}) {
    const std::string number = "00" + std::to_string(n);
    EXPECT_EQ(fs::status(Part(number + ".key")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(Decrypt(ReadFile(Part(number + ".ts")), ReadFile(Part(number + ".key"))) ==
                Slice(Slice(stream, 0, 12'000 * 188), n * kPartSize, kPartSize));
  }

  // Another recording's key is in the way of number 3.
  WriteFile(Part("003.key"), "kept");
  Record(Packets(4));
  EXPECT_EQ(AsText(ReadFile(Part("003.key"))), "kept");
  EXPECT_NE(ReadFile(Part("004.key")), ReadFile(Part("000.key")));

  const Bytes key(16, 7);
  ASSERT_EQ(As<IPlayerConfig>()->SetConfig(ZVMP_CFG_RecordingKey, kRecordingKeyFixed, key.data()), S_OK);
  EXPECT_EQ(GetConfig(ZVMP_CFG_RecordingKey, kRecordingKeyFixed).first, E_PROP_ID_UNSUPPORTED);
  Record(Packets(4));
  EXPECT_EQ(Decrypt(ReadFile(Part("005.ts")), key), Packets(4));

  Set(ZVMP_PROP_RECORD_ENCRYPT, 0);
  Record(Packets(4));
  EXPECT_EQ(ReadFile(Part("003.ts")), Packets(4));
}

TEST_F(RecordingTest, EndsAtTheExactByteOfTheTotalLimit) {
  Set(ZVMP_PROP_RECORD_TOTAL_SIZE, 2);
  Set(ZVMP_PROP_RECORD_FILE_SIZE, 1);
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  Set(ZVMP_PROP_RECORD_TOTAL_SIZE, 1);
  Feed(Packets(14'000));
  AwaitEnd();
  EXPECT_EQ(Written(), 2'097'152u);
  EXPECT_EQ(fs::file_size(Part("002.ts")), 576u);
  EXPECT_EQ(host->Count(ZVMP_EV_RECORD_TotalLimit), 1u);
  EXPECT_EQ(host->Count(ZVMP_EV_RECORD_FileClosed), 3u);
}

TEST_F(RecordingTest, ReportsEachFailureOnceAndKeepsWhatWasWritten) {
  const struct {
    const char* failing;
    size_t room;
    uint64_t free_space;
    std::vector<uint32_t> reports;
    size_t written;
  } cases[] = {
      {".key", 8, UINT64_MAX, {ZVMP_EV_RECORD_OpenFailed}, 0},
      {".none", 0, (5 << 20) - 1, {ZVMP_EV_RECORD_DiskFull}, 0},
      {".ts",
       50'000,
       UINT64_MAX,
       {ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_WriteFailed, ZVMP_EV_RECORD_FileClosed},
       50'016},
  };
  Set(ZVMP_PROP_RECORD_ENCRYPT, 1);
  Set(ZVMP_PROP_RECORD_MIN_FREE_SPACE, 5);
  for (const auto& failure : cases) {
    FailingDisk disk(failure.failing, failure.room);
    disk.ReportFreeSpace(failure.free_space);
    host->Clear();
    ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
    Feed(Packets(2000));
    AwaitEnd();
    EXPECT_EQ(Reports(), failure.reports);
    EXPECT_EQ(Written(), failure.written);
  }

  host->Clear();
  As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (Part("000.ts") / "below").u16string().c_str());
  EXPECT_EQ(As<IRecording>()->StartRecording(), E_FAIL);
  Settle();
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_RECORD_OpenFailed));
  EXPECT_EQ(host->Count(ZVMP_EV_PLAYER_OperationRefused), 0u);
}

// A host that is killed between two writes leaves a file that ends on a packet.
TEST_F(RecordingTest, WritesWholePacketsEachTimeAlsoWhereTheRingWraps) {
  struct WriteSizes final : platform::DiskFaults {
    size_t WritableBytes(const std::string& path, size_t size) override {
      if (path.ends_with(".ts")) sizes.push_back(size);
      return size;
    }
    std::vector<size_t> sizes;  // Only the recording's writer thread adds to it.
  };
  const auto writes = std::make_shared<WriteSizes>();
  platform::SetDiskFaults(writes);
  const Bytes stream = Packets(7000);  // More than the ring holds.
  Record(stream);
  AwaitEnd();
  platform::SetDiskFaults(nullptr);
  EXPECT_EQ(ReadFile(Part("000.ts")), stream);
  EXPECT_GT(writes->sizes.size(), 1u);
  for (const size_t size : writes->sizes) EXPECT_EQ(size % 188, 0u) << size;
}

TEST_F(RecordingTest, ASinkMayStopAndStartAgainAndThenCloseThePlayer) {
  FailingDisk disk("000.ts");
  std::atomic<bool> restarted = false;
  const auto recording = As<IRecording>();
  // The notifier is held up, so that the first recording's own request to stop comes after the second has begun.
  constexpr uint32_t kHold = 0xD0002;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == kHold) {
      EXPECT_TRUE(Eventually([&] { return restarted.load(); }));
    } else if (event.code == ZVMP_EV_RECORD_WriteFailed) {
      EXPECT_EQ(recording->StopRecording(), S_OK);
      EXPECT_EQ(recording->StartRecording(), S_OK);
      restarted = true;
    } else if (event.code == ZVMP_EV_RECORD_FileOpened && restarted) {
      player->Close();
    }
  });
  Post(kHold);
  ASSERT_EQ(recording->StartRecording(), S_OK);
  const Bytes stream = Packets(1400);
  FeedAtOnce(stream);
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileClosed));
  Settle();
  EXPECT_EQ(State(), kPlayerRecording);

  FeedAtOnce(stream);
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileClosed));
  EXPECT_EQ(State(), kPlayerClosed);
  EXPECT_TRUE(ReadFile(Part("001.ts")) == stream);
  host->SetHandler(nullptr);
}

// It holds up no other recording, but one that would replace its file, in any player: that one waits for it as
// long as a stop would, and then fails and leaves the file alone.
TEST_F(RecordingTest, AWriterThatWasLetGoHoldsUpOnlyARecordingOfItsOwnFile) {
  StuckDisk disk("/rec/clip000.ts");
  const fs::path held = out / "rec/clip000.ts";
  const Bytes first = Packets(1400);
  LetGoOfAStuckWriter(disk, first);
  StopClock();

  const Bytes stream = Packets(50);
  for (const auto& [folder, name] : {std::pair{"rec", u"other.ts"}, {"elsewhere", u"clip.ts"}}) {
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / folder).u16string().c_str());
    ASSERT_EQ(SetFileName(name), S_OK);
    Record(stream);
    EXPECT_EQ(ReadFile(out / folder / (fs::path(name).stem().string() + "000.ts")), stream) << folder;
  }

  // The same name, in another player.
  player->Close();
  Recreate();
  Begin(kLiveTv);
  As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / "rec").u16string().c_str());
  ASSERT_EQ(SetFileName(u"clip.ts"), S_OK);
  EXPECT_EQ(ToUtf8(RefusedRecording()), held.string());

  // The first writer's file has its bytes only, and then the name is free: with the clock stopped, the next writer
  // waits for it however long it takes.
  StopClock();
  disk.Release();
  EXPECT_TRUE(Eventually([&] { return ReadFile(held) == first; }));
  Record(stream);
  EXPECT_EQ(ReadFile(held), stream);
}

// Nor through another name of that file: a link to its folder, or a hard link to it.
TEST_F(RecordingTest, AWriterThatWasLetGoHoldsItsFileUnderEveryName) {
  StuckDisk disk("/rec/clip000.ts");
  const fs::path held = out / "rec/clip000.ts";
  const Bytes first = Packets(1400);
  LetGoOfAStuckWriter(disk, first);

  fs::create_directory_symlink(out / "rec", out / "link");
  fs::create_directory(out / "hard");
  fs::create_hard_link(held, out / "hard/clip000.ts");
  for (const char* folder : {"link", "hard"}) {
    SCOPED_TRACE(folder);
    StopClock();
    host->Clear();
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, (out / folder).u16string().c_str());
    EXPECT_EQ(ToUtf8(RefusedRecording()), (out / folder / "clip000.ts").string());
  }

  disk.Release();
  EXPECT_TRUE(Eventually([&] { return ReadFile(held) == first; }));
}

TEST_F(RecordingTest, TheHostsCloseWaitsForTheWriterThatASinkOnItClosed) {
  std::atomic<bool> closed = false;
  std::atomic<int> late = 0;
  host->SetHandler([&](const LoggedEvent& event) {
    if (closed) ++late;
    // On the writer's thread, which the Close cannot wait for.
    if (event.code == ZVMP_EV_RECORD_FileOpened) player->Close();
  });
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  Feed(Packets(1400));
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileOpened));
  player->Close();
  closed = true;
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileClosed));
  EXPECT_EQ(late, 0);
  host->SetHandler(nullptr);
}

TEST_F(RecordingTest, AStopGivesUpOnAWriterStuckInAFifoThatNobodyReads) {
  ASSERT_EQ(SetFileName(u"clip.ts"), S_OK);
  fs::create_directories(out / "rec");
  const fs::path fifo = out / "rec/clip000.ts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const IdleReader reader(fifo);
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  const Bytes stream = Packets(1400);
  FeedAtOnce(stream);
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileOpened));

  // The pipe takes a little, and the writer, which writes all that it has before it ends, waits for the rest.
  Hasten();
  const Bytes written = CallWhileStuck(
      fifo,
      [&] {
        const HRESULT stopped = As<IRecording>()->StopRecording();
        EXPECT_EQ(State(), kPlayerPlaying);
        return stopped;
      },
      S_FALSE);
  EXPECT_TRUE(written == stream);
}

// The writer reads nothing, so that it does not wait in its own pipe: its write fails as any other.
TEST_F(RecordingTest, AWriteIntoAFifoWhoseReaderHasGoneFailsAndEndsTheRecording) {
  ASSERT_EQ(SetFileName(u"clip.ts"), S_OK);
  fs::create_directories(out / "rec");
  const fs::path fifo = out / "rec/clip000.ts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  IdleReader reader(fifo);
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  FeedAtOnce(Packets(1400));
  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileOpened));
  ASSERT_TRUE(Eventually([&] { return reader.HasBytes(); }));
  reader.Leave();

  ASSERT_TRUE(host->Await(ZVMP_EV_RECORD_FileClosed)) << "the writer has ended";
  EXPECT_THAT(Reports(),
              ElementsAre(ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_WriteFailed, ZVMP_EV_RECORD_FileClosed));
  AwaitEnd();
  EXPECT_EQ(As<IRecording>()->StopRecording(), E_ACCESSDENIED) << "as after any failure";
}

size_t ThreadsNamed(const std::string& name) {
  size_t count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    count += std::getline(comm, line) && line == name;
  }
  return count;
}

// The folders are asked about in the player's turn, which a Close from another thread waits for.
TEST_F(RecordingTest, ACloseEndsWhileAStartOrAPlayWaitsForAFolderThatDoesNotAnswer) {
  const fs::path stalled = out / "stalled";
  const struct {
    const char* name;
    bool stops_first;  // So that Play opens the engine, and with it applies the settings.
    std::function<HRESULT()> call;
  } calls[] = {
      {"StartRecording", false, [&] { return As<IRecording>()->StartRecording(); }},
      {"Play", true, [&] { return player->Play(); }},
  };
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, stalled.u16string().c_str()), S_OK);
  for (const auto& [name, stops_first, call] : calls) {
    SCOPED_TRACE(name);
    if (State() == kPlayerClosed) Begin(kLiveTv);
    if (stops_first) {
      ASSERT_EQ(player->Stop(), S_OK);
    }
    StalledPaths disk("stalled");
    auto called = std::async(std::launch::async, call);
    ASSERT_TRUE(disk.AwaitHeld());

    auto closed = std::async(std::launch::async, [&] { return player->Close(); });
    const bool ended = closed.wait_for(kPatience) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the Close waits for the disk";
    const size_t heard = host->Events().size();
    disk.Release();
    EXPECT_EQ(called.get(), E_FAIL);
    EXPECT_EQ(closed.get(), S_OK);
    EXPECT_EQ(State(), kPlayerClosed);
    EXPECT_TRUE(Eventually([&] { return player->AddRef() > 0 && player->Release() == 1; })) << "nothing holds it";
    EXPECT_EQ(host->Events().size(), heard) << "the host has closed";
    // Until then the folder is one whose ask is under way, which the next call would not ask about again.
    EXPECT_TRUE(Eventually([] { return ThreadsNamed("zv-disk") == 0; }));
  }
  EXPECT_FALSE(fs::exists(stalled));
}

TEST_F(RecordingTest, ASettingAndAStartGiveUpOnAFolderThatDoesNotAnswerAndRecordOnceItDoes) {
  const fs::path stalled = out / "stalled";
  {
    StalledPaths disk("stalled");
    // The stopped clock runs only for the waits that have begun.
    const auto within_patience = [&](const std::function<HRESULT()>& call) {
      auto called = std::async(std::launch::async, call);
      EXPECT_TRUE(disk.AwaitHeld());
      EXPECT_TRUE(Eventually([&] {
        Advance(kDiskPatience);
        return called.wait_for(0s) == std::future_status::ready;
      }));
      return called.get();
    };
    EXPECT_EQ(within_patience([&] {
                return As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER,
                                                               stalled.u16string().c_str());
              }),
              S_OK);
    EXPECT_EQ(within_patience([&] { return As<IRecording>()->StartRecording(); }), E_FAIL);
    EXPECT_EQ(State(), kPlayerPlaying);
    EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_RECORD_OpenFailed));
    EXPECT_THAT(Heard({ZVMP_EV_DTV_FolderSettingInvalid}), IsEmpty());
  }
  Record(Packets(3));
  const std::vector<std::string> files = out.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFile(out / files[0]), Packets(3));
}

// On a share that answers slowly each call takes that long: a folder setting is looked at with one, whatever is
// there, and something that is no folder is refused.
TEST_F(RecordingTest, AFolderSettingIsLookedAtWithOneCallToTheDisk) {
  struct Counted final : platform::DiskFaults {
    void Reach(const std::string& path) override {
      if (path.find("/looked-at") != path.npos) ++calls;
    }
    std::atomic<int> calls = 0;
  };
  fs::create_directory(out / "looked-at-folder");
  test::WriteFile(out / "looked-at-file", "");
  const struct {
    std::string name;
    HRESULT result;
  } cases[] = {{"looked-at-folder", S_OK}, {"looked-at-missing", S_OK}, {"looked-at-file", E_FAIL}};
  for (const auto& [name, result] : cases) {
    SCOPED_TRACE(name);
    const auto counted = std::make_shared<Counted>();
    platform::SetDiskFaults(counted);
    const HRESULT set =
        As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, (out / name).u16string().c_str());
    platform::SetDiskFaults(nullptr);
    EXPECT_EQ(set, result);
    EXPECT_EQ(counted->calls, 1);
  }
}

// The settings' folders, the recording's folder and an engine opened again each asked the disk for 2 s of their
// own, and each call left its threads waiting in the disk. The look at the folders, which gives up with only a part
// of the start's time spent, and the making of the recording's folder each hold one thread there.
TEST_F(RecordingTest, AStartWaitsForAFolderThatDoesNotAnswerOncePatienceInAllAndItsRetriesMakeNoThread) {
  const fs::path stalled = out / "stalled";
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, stalled.u16string().c_str()), S_OK);
  // At another speed the start opens the engine again, and with it looks at the folders again.
  ASSERT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent, 500), S_OK);
  constexpr Milliseconds kStep = 100ms;
  constexpr int kRetries = 10;
  StalledPaths disk("stalled");
  auto first = CallWatched([&] { return As<IRecording>()->StartRecording(); });
  ASSERT_NO_FATAL_FAILURE(PassTheLookThenTheRest(disk, first));
  ASSERT_EQ(first.result.wait_for(kPatience), std::future_status::ready) << "the start waits past its patience";
  EXPECT_EQ(first.result.get(), E_FAIL);
  for (int call = 1; call < kRetries; ++call) {
    SCOPED_TRACE(call);
    std::vector<Watched<HRESULT>> started;
    started.push_back(CallWatched([&] { return As<IRecording>()->StartRecording(); }));
    EXPECT_LT(StepUntilReturned(started, kStep), 2 * kDiskPatience);
    EXPECT_EQ(started[0].result.get(), E_FAIL);
  }
  EXPECT_EQ(ThreadsNamed("zv-disk"), 2u);
  EXPECT_EQ(State(), kPlayerPlaying);
  disk.Release();
  EXPECT_TRUE(Eventually([&] { return ThreadsNamed("zv-disk") == 0; }));
}

// Another folder that does not answer takes only a part of a start's patience, and one that an earlier call gave up
// on, once that call's time has run out, is left unknown at once: neither holds up the recording's own folder.
TEST_F(RecordingTest, AnotherFolderThatDoesNotAnswerHoldsUpNoStart) {
  const fs::path stalled = out / "stalled";
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, stalled.u16string().c_str()), S_OK);
  StalledPaths disk("stalled");
  auto first = CallWatched([&] { return As<IRecording>()->StartRecording(); });
  ASSERT_TRUE(disk.AwaitHeld());
  ASSERT_TRUE(AwaitWait(first));
  // Then the clock stands still: the start makes its own folder in the rest of its time, and one that waits on the
  // other folder for all its patience waits for good.
  Advance(kLooksShare);
  ASSERT_EQ(first.result.wait_for(kPatience), std::future_status::ready)
      << "the start waits on the other folder for all its patience";
  ASSERT_EQ(first.result.get(), S_OK);
  ASSERT_EQ(As<IRecording>()->StopRecording(), S_OK);
  Advance(kDiskPatience);
  // The stopped clock would hold a wait for the folder for good.
  auto next = std::async(std::launch::async, [&] { return As<IRecording>()->StartRecording(); });
  const bool waits = next.wait_for(kPatience) != std::future_status::ready;
  const size_t threads = ThreadsNamed("zv-disk");
  disk.Release();
  EXPECT_FALSE(waits) << "the start waits for the folder";
  EXPECT_EQ(next.get(), S_OK);
  EXPECT_EQ(State(), kPlayerRecording);
  EXPECT_EQ(threads, 1u);
}

// A recorder whose timers fire together on several tuners: each start asks the disk in its own time, and none
// waits in a queue behind the others' calls about the folder. The other settings that name the same folder, which
// a start looks at too, add no time to it.
TEST_F(RecordingTest, StartsIntoOneSlowFolderThatComeTogetherEachTakeTheirOwnTime) {
  const std::vector<uint32_t> record_folder = {ZVMP_PROP_RECORD_FOLDER};
  const std::vector<uint32_t> every_folder = {ZVMP_PROP_RECORD_FOLDER, ZVMP_PROP_SNAPSHOT_FOLDER,
                                              ZVMP_PROP_TIMESHIFT_FOLDER};
  // A share that is there already, as a host's is: the look at it takes two calls. Its folder may be further
  // down, where each folder above it is on the share too.
  constexpr bool kShare = true;
  constexpr bool kDeeper = true;
  const struct {
    size_t players;
    Milliseconds per_call;
    const std::vector<uint32_t>& named_by;
    bool is_there;
    bool is_deeper = false;
  } cases[] = {{8, 150ms, record_folder, !kShare},  {16, 50ms, record_folder, !kShare},
               {16, 150ms, record_folder, !kShare}, {1, 400ms, every_folder, kShare},
               {16, 400ms, every_folder, kShare},   {16, 400ms, every_folder, kShare, kDeeper}};
  RunClock();
  for (const auto& [count, per_call, named_by, is_there, is_deeper] : cases) {
    const auto ms = static_cast<long long>(per_call.count());
    SCOPED_TRACE(Format("%zu players, %lld ms a call, named by %zu settings%s", count, ms, named_by.size(),
                        is_deeper ? ", further down" : ""));
    fs::path slow = out / Format("slow-%zu-%lld-%zu", count, ms, named_by.size());
    if (is_deeper) slow /= "slow-recordings";
    if (is_there) fs::create_directories(slow);
    std::vector<ComPtr<IMediaPlayerControl>> players = {player};
    while (players.size() < count) players.push_back(AnotherPlayer(slow));
    for (const auto& each : players) {
      for (const uint32_t id : named_by) {
        ASSERT_EQ(each.As<IPlayerSettings>()->SetSettingString(id, slow.u16string().c_str()), S_OK);
      }
    }

    const SlowPaths disk("/slow-", per_call);
    std::latch together(static_cast<ptrdiff_t>(count));
    std::vector<std::future<std::pair<HRESULT, Milliseconds>>> starts;
    for (const auto& each : players) {
      starts.push_back(std::async(std::launch::async, [&together, recording = each.As<IRecording>()] {
        together.arrive_and_wait();
        const auto begun = std::chrono::steady_clock::now();
        const HRESULT started = recording->StartRecording();
        return std::pair(started,
                         std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - begun));
      }));
    }
    for (size_t n = 0; n < count; ++n) {
      const auto [started, took] = starts[n].get();
      EXPECT_EQ(started, S_OK) << "player " << n;
      EXPECT_LT(took, kDiskPatience) << "player " << n;
    }
    for (const auto& each : players) each.As<IRecording>()->StopRecording();
    for (size_t n = 1; n < count; ++n) players[n]->Close();
  }
}

// They share the look at the folder and the making of it, and so hold one thread in it for each, and each fails
// within its own patience.
TEST_F(RecordingTest, StartsIntoAFolderThatDoesNotAnswerThatComeTogetherShareTheirThreadsInIt) {
  constexpr size_t kPlayers = 8;
  constexpr Milliseconds kStep = 100ms;
  const fs::path stalled = out / "stalled";
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, stalled.u16string().c_str()), S_OK);
  std::vector<ComPtr<IMediaPlayerControl>> players = {player};
  while (players.size() < kPlayers) players.push_back(AnotherPlayer(stalled));
  StalledPaths disk("stalled");
  struct Start {
    HRESULT result;
    Milliseconds waited;
  };
  std::vector<Watched<Start>> starts;
  for (const auto& each : players) {
    starts.push_back(CallWatched([recording = each.As<IRecording>()] {
      const Milliseconds began = platform::Now();
      const HRESULT result = recording->StartRecording();
      return Start{result, platform::Now() - began};
    }));
  }
  ASSERT_TRUE(disk.AwaitHeld());
  StepUntilReturned(starts, kStep);
  for (auto& start : starts) {
    const auto [result, waited] = start.result.get();
    EXPECT_EQ(result, E_FAIL);
    EXPECT_LT(waited, 2 * kDiskPatience);
  }
  EXPECT_EQ(ThreadsNamed("zv-disk"), 2u);
  disk.Release();
  for (size_t n = 1; n < kPlayers; ++n) players[n]->Close();
}

// A handler that hears of a folder that does not answer starts a recording on another player: that call has time of
// its own, and not what is left of the call that fired the event.
TEST_F(RecordingTest, AStartThatAHandlerMakesHasItsOwnTime) {
  const fs::path stalled = out / "stalled";
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, stalled.u16string().c_str()), S_OK);
  const auto other = AnotherPlayer(out / "rec");
  std::atomic<bool> heard = false;
  std::optional<HRESULT> other_started;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_RECORD_OpenFailed || heard.exchange(true)) return;
    other_started = other.As<IRecording>()->StartRecording();
  });
  StalledPaths disk("stalled");
  auto started = CallWatched([&] { return As<IRecording>()->StartRecording(); });
  // Until the first start has run out of time, and then no further, so that the second has all of its own.
  ASSERT_NO_FATAL_FAILURE(PassTheLookThenTheRest(disk, started));
  EXPECT_EQ(started.result.get(), E_FAIL);
  EXPECT_TRUE(heard);
  host->SetHandler(nullptr);
  EXPECT_EQ(other_started, S_OK);
  EXPECT_EQ(ValueOf(*other, &IMediaPlayerControl::GetState), kPlayerRecording);
  other->Close();
}

TEST_F(RecordingTest, AStartThatFailsLeavesNothingRunning) {
  const auto recording = As<IRecording>();
  uint32_t format = 9;
  char16_t extension[kMaxPath];
  ASSERT_EQ(recording->SetRecordingFormat(kRecordMp4, nullptr), S_OK);
  Notify(ZVMP_EV_DTV_Connected, ToParam(u"trp"));
  EXPECT_EQ(recording->GetRecordingFormat(&format, extension), S_OK);
  EXPECT_EQ(format, 0u);
  EXPECT_EQ(FieldText(extension), u"3gp");
  EXPECT_EQ(recording->StartRecording(), E_FAIL) << "there is no module";

  // At another speed the engine is opened again.
  ASSERT_EQ(recording->SetRecordingFormat(kRecordTransportStream, u"ignored"), S_OK);
  ASSERT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent, 500), S_OK);
  engine->Fail("Open");
  EXPECT_TRUE(Failed(recording->StartRecording()));
  engine->Fail("Open", ZVMP_OK);
  ASSERT_EQ(recording->StartRecording(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kVideoOutput), 0u);
  EXPECT_EQ(recording->SetRecordingFormat(kRecordMp4, nullptr), E_FAIL);
  Feed(Packets(3));
  player->Close();
  EXPECT_EQ(ReadFile(Part("000.trp")), Packets(3));
  EXPECT_EQ(out.Files().size(), 1u);
}

}  // namespace
}  // namespace zvmp::test
