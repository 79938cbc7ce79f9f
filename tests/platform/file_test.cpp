#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>

#include <gmock/gmock.h>

#include "platform/broken_pipe.h"
#include "platform/file_claim.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/thread.h"
#include "support/child.h"
#include "support/event_log.h"
#include "support/failing_disk.h"
#include "support/files.h"
#include "support/signals.h"

namespace zvmp::platform {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::Not;

TEST(File, IsReadBeyond4GiBWhileItIsWritten) {
  const test::TempFolder folder;
  File writer(folder.Wide() + u"big", File::kCreateNew);
  const File reader(folder.Narrow() + "big", File::kRead);
  ASSERT_TRUE(writer.WriteAt(5'000'000'000, AsBytes("end")));

  Bytes read(8);
  EXPECT_EQ(reader.ReadAt(5'000'000'000, read), 3u);
  EXPECT_EQ(AsText(read).substr(0, 3), "end");
  EXPECT_EQ(reader.Size(), 5'000'000'003u);
}

TEST(File, SaysWhyItDidNotOpenAndLocksAgainstOthers) {
  const test::TempFolder folder;
  File first(folder.Wide() + u"a", File::kCreateNew);
  EXPECT_EQ(File(folder.Wide() + u"a", File::kCreateNew).Status(), FileStatus::kAlreadyExists);
  EXPECT_EQ(File(folder.Wide() + u"no\\a", File::kCreate).Status(), FileStatus::kNotFound);
  EXPECT_FALSE(File(folder.Wide(), File::kRead));

  File second(folder.Wide() + u"a", File::kOpenOrCreate);
  EXPECT_TRUE(first.TryLock());
  EXPECT_FALSE(second.TryLock());
  first.Close();
  EXPECT_TRUE(second.TryLock());
}

TEST(File, KeepsItsOldContentWhenAReplacementCannotBeWritten) {
  struct FullDisk : DiskFaults {
    size_t WritableBytes(const std::string&, size_t size) override { return size / 2; }
  };
  const test::TempFolder folder;
  ASSERT_EQ(ReplaceFile(folder.Wide() + u"list", AsBytes("old")), FileStatus::kOk);

  SetDiskFaults(std::make_shared<FullDisk>());
  EXPECT_EQ(ReplaceFile(folder.Wide() + u"list", AsBytes("newer")), FileStatus::kFailed);
  SetDiskFaults(nullptr);

  EXPECT_EQ(ReadWholeFile(folder.Wide() + u"list", 3), ToBytes(AsBytes("old")));
  EXPECT_FALSE(ReadWholeFile(folder.Wide() + u"list", 2));
  EXPECT_THAT(folder.Files(), ElementsAre("list"));
}

void AgeFile(const std::filesystem::path& path, std::chrono::seconds age) {
  struct stat facts = {};
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  const timespec times[2] = {facts.st_atim, {static_cast<time_t>(facts.st_mtim.tv_sec - age.count()), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A temporary file may still be written by a process of any number, in this container or another, or on another
// machine that shares the folder, and the number may be another's now, as a host's that is process 1 of its
// container is after a kill: only one that no writer holds, and that is old enough for its writer to have taken
// its hold, is taken for one that a killed save left.
TEST(File, ReplacesAndDeletesOnlyTheTemporariesThatNoWriterHolds) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  constexpr pid_t kFirst = 1;
  constexpr auto kOld = kLeftTemporaryAge + std::chrono::seconds(5);
  enum Writer { kNone, kHere, kElsewhere };
  const struct {
    std::string name;
    bool old;
    Writer held;
    bool deleted;
  } cases[] = {
      {Format(".%d-1.tmp", gone), true, kNone, true},      {Format(".%d-2.tmp", gone), true, kHere, false},
      {Format(".%d-3.tmp", gone), false, kNone, false},    {Format(".%d-4.tmp", getpid()), true, kNone, true},
      {Format(".%d-5.tmp", getpid()), true, kHere, false}, {Format(".%d-6.tmp", getpid()), false, kNone, false},
      {Format(".%d-7.tmp", kFirst), true, kNone, true},    {Format(".%d-8.tmp", kFirst), true, kElsewhere, false},
      {Format(".%d-9.tmp.old", gone), true, kNone, false}, {".profile", true, kNone, false},
  };
  const test::TempFolder folder;
  std::vector<File> holds;
  std::vector<std::string> kept = {"list"};
  test::WriteFile(folder / "list", "old");
  for (const auto& [name, old, held, deleted] : cases) {
    test::WriteFile(folder / name, "left by a save");
    if (old) AgeFile(folder / name, kOld);
    if (held != kNone) {
      holds.emplace_back((folder / name).string(), File::kOpenOrCreate);
      ASSERT_TRUE(holds.back().TryLock());
    }
    if (!deleted) kept.push_back(name);
  }
  // A child takes over the holds that are another process's: a hold goes with the opened file, and the child has
  // it open still once this one has closed its own.
  int ends[2] = {};
  ASSERT_EQ(pipe(ends), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(ends[1]);
    char end = 0;
    _exit(read(ends[0], &end, 1) < 0 ? 1 : 0);
  }
  ASSERT_GT(writer, 0);
  close(ends[0]);
  for (size_t n = 0, hold = 0; n < std::size(cases); ++n) {
    if (cases[n].held == kNone) continue;
    if (cases[n].held == kElsewhere) holds[hold].Close();
    ++hold;
  }

  const FileStatus replaced = ReplaceFile(folder.Wide() + u"list", AsBytes("new"));
  close(ends[1]);
  waitpid(writer, nullptr, 0);
  ASSERT_EQ(replaced, FileStatus::kOk);
  EXPECT_THAT(folder.Files(), testing::UnorderedElementsAreArray(kept));
  EXPECT_EQ(ReadWholeFile(folder.Wide() + u"list", 3), ToBytes(AsBytes("new")));
}

// A list that the host gave permissions keeps them: a temporary file that had others until its content was in it
// would let that content be read, or lose it its readers.
TEST(File, AReplacedFileKeepsItsPermissionsWhichItsTemporaryFileHasBeforeItsContent) {
  struct Looks : DiskFaults {
    size_t WritableBytes(const std::string& path, size_t size) override {
      struct stat facts = {};
      if (stat(path.c_str(), &facts) == 0) modes.push_back(facts.st_mode & 0777);
      return size;
    }
    std::vector<mode_t> modes;
  };
  const test::TempFolder folder;
  const std::filesystem::path path = folder / "list";
  for (const mode_t mode : {0600, 0664}) {
    SCOPED_TRACE(Format("%o", mode));
    test::WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const auto looks = std::make_shared<Looks>();
    SetDiskFaults(looks);
    const FileStatus replaced = ReplaceFile(path.string(), AsBytes("new"));
    SetDiskFaults(nullptr);
    ASSERT_EQ(replaced, FileStatus::kOk);
    EXPECT_THAT(looks->modes, ElementsAre(mode)) << "as its content is written";
    struct stat facts = {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, mode);
    EXPECT_EQ(test::ReadFile(path), ToBytes(AsBytes("new")));
  }
}

// Its own temporary file is held against the saves of processes that cannot see this one.
// A folder whose parent is missing is known not to be there from the one refusal, on a share that answers slowly
// as anywhere: nothing more is asked.
TEST(Folder, IsMadeOrRefusedAndOneWhoseParentIsMissingAsksTheDiskOnce) {
  struct Counted final : DiskFaults {
    void Reach(const std::string&) override { ++calls; }
    int calls = 0;
  };
  const test::TempFolder root;
  test::WriteFile(root / "plain", "");
  const struct {
    std::string name;
    FileStatus status;
  } cases[] = {{"new", FileStatus::kOk},
               {"new", FileStatus::kAlreadyExists},
               {"plain", FileStatus::kFailed},
               {"gone/new", FileStatus::kNotFound},
               {"plain/new", FileStatus::kNotFound}};
  for (const auto& [name, status] : cases) {
    SCOPED_TRACE(name);
    const auto counted = std::make_shared<Counted>();
    SetDiskFaults(counted);
    const FileStatus made = CreateFolder((root / name).string());
    SetDiskFaults(nullptr);
    EXPECT_EQ(made, status);
    if (status == FileStatus::kNotFound) {
      EXPECT_EQ(counted->calls, 1);
    }
  }
}

TEST(File, AStagedFileHoldsItsTemporaryFileAgainstLaterSaves) {
  const test::TempFolder folder;
  StagedFile staged((folder / "clip.mp4").string());
  ASSERT_TRUE(staged);
  staged.Hold();
  EXPECT_FALSE(File(staged.Temporary(), File::kRead).TryLock());
}

TEST(File, IsClosedApartFromTheCallerWhileTheDiskHoldsTheClose) {
  const test::TempFolder out;
  const std::string path = out / "held.ts";
  File file(path, File::kCreate);
  ASSERT_TRUE(file);
  test::StalledPaths disk("held.ts");
  CloseApart(std::move(file));
  // Here, the close would hold the caller until the release.
  EXPECT_TRUE(disk.AwaitHeld()) << "the close is under way";
  disk.Release();
}

// A staged file has its name only once it is published, and replaces only a file that had the name at its start.
TEST(File, AStagedFileTakesItsNameOnlyWhenPublishedAndLeavesNothingOtherwise) {
  const struct {
    const char* case_name;
    bool earlier;  // A file has the name at the start.
    bool comes;    // Another file takes the name meanwhile.
    bool publish;
    std::string_view content;  // What has the name at the end.
  } cases[] = {
      {"published over an earlier file", true, false, true, "new"},
      {"published to a free name", false, false, true, "new"},
      {"published to a name that another file has taken since", false, true, true, "other"},
      {"not published", true, false, false, "old"},
  };
  for (const auto& [case_name, earlier, comes, publish, content] : cases) {
    SCOPED_TRACE(case_name);
    const test::TempFolder folder;
    const std::filesystem::path path = folder / "clip.mp4";
    if (earlier) test::WriteFile(path, "old");
    {
      StagedFile staged(path.string());
      ASSERT_TRUE(staged);
      ASSERT_TRUE(staged.WriteAt(0, AsBytes("new")));
      EXPECT_EQ(test::ReadFile(path), earlier ? ToBytes(AsBytes("old")) : Bytes()) << "before it is published";
      if (comes) test::WriteFile(path, "other");
      if (publish) {
        EXPECT_EQ(staged.Publish(), !comes);
      }
    }
    EXPECT_EQ(test::ReadFile(path), ToBytes(AsBytes(content)));
    EXPECT_THAT(folder.Files(), ElementsAre("clip.mp4")) << "no temporary file is left";
  }
}

// A file that had the name keeps what a rename would take from it: its permissions, its owner and its other names,
// and its content is read beside it only by whom the file lets read it.
// One that came to the name since is left alone.
TEST(File, AStagedFileWritesAFileThatHadTheNameInPlace) {
  constexpr uid_t kOwner = 4321;
  const test::TempFolder folder;
  const std::filesystem::path path = folder / "clip.mp4";
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced meanwhile" : "there all along");
    test::WriteFile(path, "an earlier, longer recording");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const bool owns = geteuid() == 0 && chown(path.c_str(), kOwner, kOwner) == 0;
    std::filesystem::remove(folder / "hard.mp4");
    std::filesystem::create_hard_link(path, folder / "hard.mp4");
    const std::optional<FileIdentity> earlier = IdentityOf(path.string());
    StagedFile staged(path.string());
    ASSERT_TRUE(staged);
    struct stat temporary = {};
    ASSERT_EQ(stat(staged.Temporary().c_str(), &temporary), 0);
    EXPECT_EQ(temporary.st_mode & 0777, 0600u) << "what goes into the file is no more readable beside it";
    ASSERT_TRUE(staged.WriteAt(0, AsBytes("begun")));
    if (replaced) {
      std::filesystem::remove(path);
      test::WriteFile(path, "another");
    }
    EXPECT_EQ(staged.Publish(), !replaced);
    ASSERT_TRUE(staged.WriteAt(5, AsBytes(", and more")) || replaced) << "after it is published, into the file";
    EXPECT_TRUE(staged.Close());
    if (replaced) {
      EXPECT_EQ(test::ReadFile(path), ToBytes(AsBytes("another")));
      EXPECT_EQ(test::ReadFile(folder / "hard.mp4"), ToBytes(AsBytes("an earlier, longer recording")));
    } else {
      struct stat facts = {};
      ASSERT_EQ(stat(path.c_str(), &facts), 0);
      EXPECT_EQ(facts.st_mode & 0777, 0600u);
      if (owns) {
        EXPECT_EQ(facts.st_uid, kOwner);
      }
      EXPECT_EQ(IdentityOf(path.string()), earlier);
      EXPECT_EQ(test::ReadFile(path), ToBytes(AsBytes("begun, and more")));
      EXPECT_EQ(test::ReadFile(folder / "hard.mp4"), ToBytes(AsBytes("begun, and more")));
    }
    EXPECT_THAT(folder.Files(), ElementsAre("clip.mp4", "hard.mp4")) << "no temporary file is left";
  }
}

// The signal's default ends the process, which is the host's. The library's threads have the host's mask, so the
// signal is blocked around each write, and dropped: a host's handler that runs next on the thread finds none.
TEST(File, AWriteIntoAPipeWhoseReaderHasGoneFailsWithoutASignalOnAnyThread) {
  const test::TempFolder folder;
  const std::string fifo = folder.Narrow() + "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<int> host_mask = test::BlockedSignals();
  ASSERT_THAT(host_mask, Not(Contains(SIGPIPE))) << "a host that takes the signal";
  // Opened for writing only, as a reader that comes and goes lets it be.
  const auto file_write_fails = [&] {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    File writer(fifo, File::kAppend);
    close(reader);
    return writer && !writer.Write(AsBytes("lost"));
  };
  // As a module's library writes, through no `File`, on a thread that its module runs with the signal blocked.
  const auto raw_write_fails = [] {
    const NoBrokenPipeSignal no_signal;
    int ends[2] = {};
    if (pipe(ends) != 0) return false;
    close(ends[0]);
    const bool failed = write(ends[1], "lost", 4) < 0 && errno == EPIPE;
    close(ends[1]);
    return failed;
  };
  const auto writes_fail_unheard = [&] {
    return file_write_fails() && raw_write_fails() && test::BlockedSignals() == host_mask &&
           !test::BrokenPipePending();
  };

  EXPECT_TRUE(writes_fail_unheard()) << "on the host's thread";
  std::promise<bool> failed;
  Thread thread;
  ASSERT_TRUE(thread.Start("writer", [&](StopToken&) { failed.set_value(writes_fail_unheard()); }));
  EXPECT_TRUE(failed.get_future().get()) << "on one of the library's threads";
  thread.Stop();
}

TEST(FileClaim, HoldsAFileUnderEverySpellingOfItsPathUntilItIsReleased) {
  const test::TempFolder folder;
  FileClaim held(folder.Narrow() + "a.ts", 0ms);
  ASSERT_TRUE(held);
  const NativePath spellings[] = {folder.Wide() + u"sub\\..\\a.ts", folder.Narrow() + ".//a.ts",
                                  std::filesystem::relative(folder / "a.ts").string()};
  for (const NativePath& path : spellings) EXPECT_FALSE(FileClaim(path, 0ms)) << path.Text();
  EXPECT_TRUE(FileClaim(folder.Narrow() + "b.ts", 0ms));

  auto waiting =
      std::async(std::launch::async, [&] { return static_cast<bool>(FileClaim(spellings[0], kForever)); });
  EXPECT_EQ(waiting.wait_for(10ms), std::future_status::timeout);
  held.Release();
  EXPECT_TRUE(waiting.get());
}

// This address sanitizer's allocator holds its lock across no fork, so that a child whose parent's thread was
// allocating hangs in its first allocation: there a fork comes between two turns of the thread that claims, once it
// has had one, and so is past what its start allocates.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kForksBetweenTurns = true;
#else
constexpr bool kForksBetweenTurns = false;
#endif

std::mutex& Turns() {
  static std::mutex turns;
  return turns;
}

// The child of a fork has only the thread that forked: a claim of another thread, or its lock, would never be given
// back in the child.
TEST(FileClaim, AForkedChildStartsWithNoClaimsWhileItsParentsThreadsClaimAndRelease) {
  constexpr int kChildren = 200;
  constexpr unsigned kChildSeconds = 5;
  constexpr int kClaimedBoth = 0;
  constexpr int kRefused = 1;
  const test::TempFolder folder;
  const std::string churned = folder.Narrow() + "churned.ts";
  const std::string kept = folder.Narrow() + "kept.ts";
  const FileClaim held(kept, 0ms);
  ASSERT_TRUE(held);
  if constexpr (kForksBetweenTurns) {
    static const int fenced =
        pthread_atfork([] { Turns().lock(); }, [] { Turns().unlock(); }, [] { Turns().unlock(); });
    (void)fenced;
  }
  // Which holds the file between its turns.
  Thread claimer;
  Event turned;
  ASSERT_TRUE(claimer.Start("claimer", [&](StopToken& stop) {
    FileClaim claim;
    while (!stop.Requested()) {
      std::unique_lock turn(Turns(), std::defer_lock);
      if (kForksBetweenTurns) turn.lock();
      claim.Release();
      claim = FileClaim(churned, kForever);
      turned.Set();
    }
  }));
  ASSERT_TRUE(turned.Wait(test::kPatience));

  int code = kClaimedBoth, child = 0;
  for (; child < kChildren && code == kClaimedBoth; ++child) {
    code = test::ExitCodeOfChild(
        [&] {
          const FileClaim first(churned, 0ms), second(kept, 0ms);
          return first && second ? kClaimedBoth : kRefused;
        },
        kChildSeconds);
  }
  claimer.Stop();
  EXPECT_EQ(code, kClaimedBoth) << "child " << child
                                << (code == kRefused ? " found a claim of its parent" : " hung");
  EXPECT_FALSE(FileClaim(kept, 0ms)) << "the parent's claim is still held in the parent";
}

// A symbolic link to the folder reaches the same file, also one that is yet to be made, and a hard link is the file
// itself: each is held for as long as the file's claim is, and a writer that opens it anyway learns whose it is.
TEST(FileClaim, HoldsTheFileUnderItsOtherNamesOnTheDisk) {
  const test::TempFolder folder;
  std::filesystem::create_directory(folder / "rec");
  std::filesystem::create_directory_symlink(folder / "rec", folder / "link");
  const std::string held_name = (folder / "rec/a.ts").string();
  FileClaim held(held_name, 0ms);
  ASSERT_TRUE(held && held.HoldPlace(0ms)) << "nothing is there yet";
  const auto other_name = [&](const char* name) {
    FileClaim other((folder / name).string(), 0ms);
    return other && other.HoldPlace(0ms);
  };
  EXPECT_FALSE(other_name("link/a.ts"));
  EXPECT_TRUE(other_name("link/b.ts"));

  const File file(held_name, File::kWriteNew);
  ASSERT_TRUE(held.HoldOpened(file, 0ms));
  std::filesystem::create_hard_link(held_name, folder / "hard.ts");
  std::filesystem::create_symlink(held_name, folder / "soft.ts");
  for (const char* name : {"link/a.ts", "hard.ts", "soft.ts"}) EXPECT_FALSE(other_name(name)) << name;

  // One that found nothing at the name before it opened it, as when the file was made meanwhile.
  FileClaim late((folder / "hard.ts").string(), 0ms);
  ASSERT_TRUE(late);
  EXPECT_FALSE(late.HoldOpened(File((folder / "hard.ts").string(), File::kWriteKeeping), 0ms));

  auto waiting =
      std::async(std::launch::async, [&] { return late.HoldOpened(File(held_name, File::kRead), kForever); });
  EXPECT_EQ(waiting.wait_for(10ms), std::future_status::timeout);
  held.Release();
  EXPECT_TRUE(waiting.get());
  EXPECT_FALSE(other_name("soft.ts")) << "held by the later claim now";
}

// A file that another makes at the name, as the MP4 module renames its own to it once it plays, is held under its
// other names whenever it has come: a hard link or a symbolic link to it.
TEST(FileClaim, HoldsWhatANameReachesWhoseFileAnotherMakes) {
  const test::TempFolder folder;
  const std::string name = (folder / "clip.mp4").string();
  FileClaim held(name, 0ms);
  ASSERT_TRUE(held && held.HoldPlace(0ms)) << "nothing is there yet";
  held.HoldWhatItsNameReaches();
  test::WriteFile(folder / "staged.tmp", "made by another");
  std::filesystem::rename(folder / "staged.tmp", name);
  std::filesystem::create_hard_link(name, folder / "hard.ts");
  std::filesystem::create_symlink(name, folder / "soft.ts");
  for (const char* other_name : {"hard.ts", "soft.ts"}) {
    SCOPED_TRACE(other_name);
    FileClaim other((folder / other_name).string(), 0ms);
    ASSERT_TRUE(other) << "another name";
    EXPECT_FALSE(other.HoldPlace(0ms));
    EXPECT_FALSE(other.HoldOpened(File((folder / other_name).string(), File::kWriteKeeping), 0ms));
  }
  held.Release();
  FileClaim later((folder / "hard.ts").string(), 0ms);
  EXPECT_TRUE(later && later.HoldPlace(0ms)) << "once the claim is released";
}

/// A folder on a memory disk, where that is another disk than the one of the tests' folders.
class OtherDisk {
 public:
  explicit OtherDisk(const test::TempFolder& here) {
    char made[] = "/dev/shm/zvmp-XXXXXX";
    struct stat facts_here = {}, facts_there = {};
    if (mkdtemp(made) == nullptr) return;
    path_ = made;
    if (stat(here.Path().c_str(), &facts_here) != 0 || stat(made, &facts_there) != 0 ||
        facts_here.st_dev == facts_there.st_dev) {
      std::filesystem::remove_all(path_);
      path_.clear();
    }
  }
  ~OtherDisk() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }

  explicit operator bool() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Another disk is not asked: one that has stopped answering would hold up the writer of a file on this one. The
// disk asked is the one where the file is made, which a symbolic link at the name may lead to.
TEST(FileClaim, AsksAboutANameWhoseFileAnotherMakesOnlyForAFileOnItsDisk) {
  const test::TempFolder folder;
  const OtherDisk elsewhere(folder);
  if (!elsewhere) GTEST_SKIP() << "no memory disk that is another disk";
  struct AskedAbout final : DiskFaults {
    void Reach(const std::string& path) override {
      if (path.ends_with("clip.mp4")) ++asked;
    }
    std::atomic<int> asked = 0;
  };
  const struct {
    const char* case_name;
    std::filesystem::path name;
    std::filesystem::path link_to;  // Empty for a name that is no link.
    bool asked;
  } cases[] = {
      {"on the other disk", elsewhere.Path() / "clip.mp4", {}, false},
      {"on this disk", folder / "clip.mp4", {}, true},
      {"a link on this disk to the other", folder / "sub/clip.mp4", elsewhere.Path() / "made/clip.mp4", false},
      {"a link on the other disk to this", elsewhere.Path() / "sub/clip.mp4", folder / "made/clip.mp4", true},
  };
  const auto faults = std::make_shared<AskedAbout>();
  for (const auto& [case_name, name, link_to, asked] : cases) {
    SCOPED_TRACE(case_name);
    std::filesystem::create_directories(name.parent_path());
    if (!link_to.empty()) {
      std::filesystem::create_directories(link_to.parent_path());
      std::filesystem::create_symlink(link_to, name);
    }
    FileClaim followed(name.string(), 0ms);
    ASSERT_TRUE(followed && followed.HoldPlace(0ms));
    followed.HoldWhatItsNameReaches();
    SetDiskFaults(faults);
    faults->asked = 0;
    const std::string part = (folder / "part.ts").string();
    FileClaim writer(part, 0ms);
    EXPECT_TRUE(writer && writer.HoldPlace(0ms) && writer.HoldOpened(File(part, File::kWrite), 0ms));
    SetDiskFaults(nullptr);
    EXPECT_EQ(faults->asked != 0, asked);
  }
}

// The file of a name that is a symbolic link to another disk is made there, by whatever follows the link: it is
// held against a writer there, by its own name or by another, whether it was there from the start or has come
// since.
TEST(FileClaim, HoldsWhatANameThatLinksToAnotherDiskReaches) {
  const test::TempFolder folder;
  const OtherDisk elsewhere(folder);
  if (!elsewhere) GTEST_SKIP() << "no memory disk that is another disk";
  const std::filesystem::path target = elsewhere.Path() / "clip.mp4";
  const std::filesystem::path hard = elsewhere.Path() / "hard.ts";
  std::filesystem::create_directory(elsewhere.Path() / "sub");
  std::filesystem::create_directory_symlink(elsewhere.Path() / "sub", folder / "sub");
  // The second leads there only as the system follows "..", from the folder that the folder's link reaches.
  const struct {
    std::filesystem::path link;
    std::filesystem::path link_to;
  } links[] = {{folder / "clip.mp4", target}, {folder / "sub/clip.mp4", "../clip.mp4"}};
  const auto writes = [](const std::filesystem::path& name) {
    FileClaim writer(name.string(), 0ms);
    return writer && writer.HoldPlace(0ms) && writer.HoldOpened(File(name.string(), File::kWriteKeeping), 0ms);
  };
  for (const auto& [link, link_to] : links) {
    std::filesystem::create_symlink(link_to, link);
    for (const bool there : {false, true}) {
      SCOPED_TRACE(link.string() + (there ? ", there from the start" : ", made through the link"));
      std::filesystem::remove(target);
      std::filesystem::remove(hard);
      if (there) test::WriteFile(target, "earlier");
      FileClaim followed(link.string(), 0ms);
      ASSERT_TRUE(followed && followed.HoldPlace(0ms));
      followed.HoldWhatItsNameReaches();
      EXPECT_FALSE(writes(target)) << "by its own name";
      test::WriteFile(link, "made by another");
      std::filesystem::create_hard_link(target, hard);
      EXPECT_FALSE(writes(hard)) << "by another name on its disk";
      EXPECT_EQ(test::ReadFile(target), ToBytes(AsBytes("made by another")));
      followed.Release();
      EXPECT_TRUE(writes(hard)) << "once the claim is released";
    }
    std::filesystem::remove(link);
  }
}

// A writer that could read would wait in its own pipe once its reader has gone, when the pipe is full.
TEST(File, AWriteIntoAPipeWhoseReaderHasGoneFails) {
  const test::TempFolder folder;
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const File::Mode mode : {File::kWrite, File::kWriteKeeping}) {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    File file(fifo, mode);
    ASSERT_TRUE(file) << mode;
    EXPECT_TRUE(file.Empty()) << "a pipe has nothing to empty";
    EXPECT_TRUE(file.Write(Bytes(100, 0x47)));
    close(reader);
    EXPECT_FALSE(file.Write(Bytes(100, 0x47))) << mode;
  }
}

TEST(Folder, IsListedByPrefixInOrderThenMovedAndDeleted) {
  const test::TempFolder folder;
  for (const char* name : {"in/PMT_2", "in/PAT", "in/PMT_1", "in/pmt_dir/x"}) test::WriteFile(folder / name, "");
  EXPECT_THAT(ListFolder(folder.Wide() + u"in\\", u"PMT"),
              ElementsAre(Field(&FolderEntry::name, u"PMT_1"), Field(&FolderEntry::name, u"PMT_2"),
                          Field(&FolderEntry::is_folder, true)));

  ASSERT_TRUE(MoveFile(folder.Wide() + u"in", folder.Wide() + u"out"));
  EXPECT_FALSE(IsFolder(folder.Wide() + u"in"));
  EXPECT_TRUE(DeleteTree(folder.Wide() + u"out"));
  EXPECT_TRUE(ListFolder(folder.Wide()).empty());
}

}  // namespace
}  // namespace zvmp::platform
