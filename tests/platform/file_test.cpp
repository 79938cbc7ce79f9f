#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "platform/file_system.h"
#include "platform/format.h"
#include "support/files.h"

namespace zvmp::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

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

TEST(File, ReplacesAndDeletesOnlyTheTemporariesOfProcessesThatAreGone) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const test::TempFolder folder;
  const std::vector<std::string> kept = {Format(".%d-7.tmp", getpid()), Format(".%d-7.tmp.old", gone), ".profile",
                                         "list"};
  for (const std::string& name : kept) test::WriteFile(folder / name, "kept");
  test::WriteFile(folder / Format(".%d-7.tmp", gone), "left by a save that was killed");

  ASSERT_EQ(ReplaceFile(folder.Wide() + u"list", AsBytes("new")), FileStatus::kOk);
  EXPECT_THAT(folder.Files(), testing::UnorderedElementsAreArray(kept));
  EXPECT_EQ(ReadWholeFile(folder.Wide() + u"list", 3), ToBytes(AsBytes("new")));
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
