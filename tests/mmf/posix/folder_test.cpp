// Memory systems on POSIX: the folder's safety where the temporary folder is shared by
// every user of the machine (links, permission bits, owners) and the sweep's respect of
// a backing file's flock(2) lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mmf/mmf_system.h"
#include "mmf/mmf_test_support.h"

namespace {

using raruz::test::ListNames;

class PosixFolderTest : public ::testing::Test {
 protected:
  std::string Dir() const { return scope_.dir().kvtmp() + "/"; }

  raruz::test::TmpdirScope scope_;  // before the systems, which read TMPDIR when built
};

TEST_F(PosixFolderTest, FolderThatIsALinkIsRefused) {
  const std::string elsewhere = scope_.dir().path() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), scope_.dir().kvtmp().c_str()), 0);
  std::ofstream(elsewhere + "/victim.tmp") << "keep me";
  {
    CKVMMFSys sys;
    std::uint32_t h = 0;
    EXPECT_FALSE(sys.Alloc(1, &h));
    EXPECT_FALSE(sys.Alloc(kMMFShareSize + 1, &h));
  }  // the sweep at destruction must not follow the link either
  EXPECT_EQ(ListNames(elsewhere), std::vector<std::string>{"victim.tmp"});
}

// A folder of ours with loose permissions is closed to 0700 before a file goes in.
TEST_F(PosixFolderTest, OwnFolderWithLoosePermissionsIsClosedBeforeUse) {
  for (const mode_t loose : {0777, 0755, 01777, 0500}) {
    ASSERT_EQ(::mkdir(scope_.dir().kvtmp().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(scope_.dir().kvtmp().c_str(), loose), 0);
    {
      CKVMMFSys sys;
      std::uint32_t h = 0;
      ASSERT_TRUE(sys.Alloc(1, &h)) << std::oct << loose;
      struct stat st{};
      ASSERT_EQ(::stat(scope_.dir().kvtmp().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << loose;
      sys.Free(h);
    }
    std::filesystem::remove_all(scope_.dir().kvtmp());
  }
}

TEST_F(PosixFolderTest, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  ASSERT_EQ(::mkdir(scope_.dir().kvtmp().c_str(), 0700), 0);
  ASSERT_EQ(::chown(scope_.dir().kvtmp().c_str(), 65534, 65534), 0);
  std::ofstream(Dir() + "theirs.tmp") << "x";
  {
    CKVMMFSys sys;
    std::uint32_t h = 0;
    EXPECT_FALSE(sys.Alloc(1, &h));
  }
  EXPECT_EQ(ListNames(Dir()), std::vector<std::string>{"theirs.tmp"});
}

TEST_F(PosixFolderTest, SweepDeletesStrayFilesButNotOnesInUse) {
  ASSERT_EQ(::mkdir(scope_.dir().kvtmp().c_str(), 0700), 0);
  std::ofstream(Dir() + "KV_1.tmp") << "stray";
  std::ofstream(Dir() + "notes.txt") << "not ours";
  {
    CKVMMFSys sys;
  }
  EXPECT_EQ(ListNames(Dir()), std::vector<std::string>{"notes.txt"});

  // A file whose lock another process holds (an open file description of its own here).
  std::ofstream(Dir() + "KV_2.tmp") << "busy";
  const int fd = ::open((Dir() + "KV_2.tmp").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  {
    CKVMMFSys sys;
  }
  ::close(fd);
  EXPECT_EQ(ListNames(Dir()), (std::vector<std::string>{"KV_2.tmp", "notes.txt"}));

  ::unlink((Dir() + "notes.txt").c_str());
  {
    CKVMMFSys sys;
  }
  EXPECT_FALSE(raruz::test::Exists(Dir()));  // strays found and gone: the folder goes too
}

// The backing file is this user's alone and its space is taken when the region is backed.
TEST_F(PosixFolderTest, BackingFileIsPrivateAndItsSpaceReserved) {
  const std::string dir = Dir();
  CKVMMFShare region;
  ASSERT_TRUE(region.CreateBacking(dir.c_str(), "KV_", kMMFShareSize));
  const auto names = ListNames(dir);
  ASSERT_EQ(names.size(), 1u);
  struct stat st{};
  ASSERT_EQ(::stat((dir + names[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, kMMFShareSize);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
