// CAtomicSave: a completed save replaces the target; a save that fails anywhere leaves
// the earlier file byte for byte and no temporary; links are followed and kept.
#include "platform/atomic_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/file_faults.h"

namespace raruz::test {
namespace {

using platform::CAtomicSave;

// Runs whole saves through CAtomicSave against a scratch folder and checks the target, the links
// and the folder's listing afterwards. Save is the usual path: Create opens a temporary on the
// given file, the writes fill it, and Commit puts it in the target's place. FileTest supplies the
// paths and file helpers, while the shared Faults() record makes one system call fail at a chosen
// step. A fault stays armed until the record is reset, so tests that arm one clear it before they
// check the result.
class AtomicSaveTest : public FileTest {
 protected:
  // Saves `bytes` over `target` in two writes; false and the error when any step fails.
  bool Save(const std::wstring& target, const std::string& bytes, CFileException* error) {
    // Declared before the file so that it is destroyed after it: on any return ahead of Commit the
    // file closes first, then the save cleans up.
    CAtomicSave save(target.c_str());
    CStdioFile file;
    if (!save.Create(file, error)) return false;
    try {
      // The second write takes the remainder, so an odd size loses nothing: 5 bytes go out as 2
      // and 3, and an empty string as two writes of 0.
      const auto half = static_cast<std::uint32_t>(bytes.size() / 2);
      file.Write(bytes.data(), half);
      file.Write(bytes.data() + half, static_cast<std::uint32_t>(bytes.size()) - half);
    } catch (const CFileException& e) {
      *error = e;
      return false;
    }
    return save.Commit(file, error);
  }

  static std::string Big(char c) { return std::string(200000, c); }  // beyond one buffer
};

TEST_F(AtomicSaveTest, ReplacesOrCreatesTheTargetAndKeepsItsMode) {
  CFileException error;
  ASSERT_TRUE(Save(WPath("new.pak"), "fresh", &error)) << error.what();
  EXPECT_EQ(ReadAll(Path("new.pak")), "fresh");

  WriteAll(Path("old.pak"), "earlier content");
  ASSERT_EQ(chmod(Path("old.pak").c_str(), 0640), 0);
  ASSERT_TRUE(Save(WPath("old.pak"), Big('n'), &error)) << error.what();
  EXPECT_EQ(ReadAll(Path("old.pak")), Big('n'));
  struct stat st {};
  ASSERT_EQ(stat(Path("old.pak").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission bits, which must be
  // those of the replaced file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"new.pak", "old.pak"}));
}

// Each row fails the save at another step; the earlier file must survive every one.
TEST_F(AtomicSaveTest, FailedSaveLeavesTheEarlierFileAndNoTemporary) {
  struct Case {
    const char* what;
    void (*arm)(FileFaults&);
    int cause;
  } cases[] = {
      {"folder not writable", [](FileFaults& f) { f.open_errno = EACCES; },
       CFileException::accessDenied},
      {"disk full mid-way", [](FileFaults& f) { f.write_budget = 70000; },
       CFileException::diskFull},
      {"write error", [](FileFaults& f) { f.write_budget = 0; f.write_errno = EIO; },
       CFileException::hardIO},
      {"flush to disk fails", [](FileFaults& f) { f.fsync_errno = EIO; }, CFileException::hardIO},
      {"close reports a lost write", [](FileFaults& f) { f.close_errno = EIO; },
       CFileException::hardIO},
      {"rename refused", [](FileFaults& f) { f.rename_errno = EXDEV; },
       CFileException::genericException},
  };
  const std::string earlier = "earlier bytes\0with a NUL";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Path("t.pak"), earlier);
    // The record is shared by all rows, so each one starts from a clean state and arms only its
    // own fault.
    Faults() = FileFaults{};
    c.arm(Faults());
    CFileException error;
    // Big gives 200000 bytes, so a budget of 70000 runs out inside the data, after part of it has
    // reached the temporary.
    EXPECT_FALSE(Save(WPath("t.pak"), Big('x'), &error));
    Faults() = FileFaults{};
    EXPECT_EQ(error.m_cause, c.cause) << error.what();
    EXPECT_EQ(ReadAll(Path("t.pak")), earlier);
    EXPECT_EQ(Listing(), std::vector<std::string>{"t.pak"});
  }
}

TEST_F(AtomicSaveTest, ExceptionOnTheWayRemovesTheTemporary) {
  WriteAll(Path("t.pak"), "earlier");
  std::string temp;
  try {
    CAtomicSave save(WPath("t.pak").c_str());
    CFile file;
    ASSERT_TRUE(save.Create(file));
    temp = save.TempPath();
    file.Write("partial", 7);
    EXPECT_TRUE(std::filesystem::exists(temp));
    // Not a CFileException, and Commit is never reached: only the unwinding of file and save can
    // remove the temporary.
    throw std::runtime_error("caller gave up");
  } catch (const std::runtime_error&) {
  }
  // An empty path does not exist either, so without this check the next one could pass with no
  // temporary ever named.
  EXPECT_FALSE(temp.empty());
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(ReadAll(Path("t.pak")), "earlier");
  EXPECT_EQ(Listing(), std::vector<std::string>{"t.pak"});
}

// The file a link leads to is replaced; the links stay links.
TEST_F(AtomicSaveTest, LinksAreFollowedAndKept) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0700), 0);
  WriteAll(Path("real/file.pak"), "earlier");
  // A relative link is resolved from the folder that holds it, not from the working directory of
  // the test.
  ASSERT_EQ(symlink("real/file.pak", Path("rel").c_str()), 0);            // relative
  ASSERT_EQ(symlink(Path("rel").c_str(), Path("chain").c_str()), 0);      // absolute, to a link
  // The folder real exists and only the file is absent, so the save can create what the link
  // names.
  ASSERT_EQ(symlink("real/absent.pak", Path("dangling").c_str()), 0);

  CFileException error;
  ASSERT_TRUE(Save(WPath("chain"), "through two links", &error)) << error.what();
  EXPECT_EQ(ReadAll(Path("real/file.pak")), "through two links");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("chain")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("rel")));

  ASSERT_TRUE(Save(WPath("dangling"), "made", &error)) << error.what();
  EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling")));
  EXPECT_EQ(ReadAll(Path("real/absent.pak")), "made");

  ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
  EXPECT_FALSE(Save(WPath("loop"), "x", &error));
  EXPECT_EQ(error.m_lOsError, ELOOP);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"chain", "dangling", "loop", "real", "rel"}));
}

TEST_F(AtomicSaveTest, RefusedTargetsAndMisuse) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  CFileException error;
  EXPECT_FALSE(Save(WPath("folder"), "x", &error));
  EXPECT_EQ(error.m_lOsError, EISDIR);
  EXPECT_FALSE(Save(WPath("no/such/folder/t.pak"), "x", &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);

  CAtomicSave save(WPath("t.pak").c_str());
  CFile file;
  // The refusal does not spoil the save: Create on the same object succeeds right after it.
  EXPECT_FALSE(save.Commit(file, &error));  // nothing created yet
  ASSERT_TRUE(save.Create(file));
  CFile second;
  EXPECT_FALSE(save.Create(second, &error));  // one temporary per save
  EXPECT_TRUE(save.Commit(file, &error));
  EXPECT_FALSE(file.IsOpen());
  // Nothing was written between Create and Commit, so an empty save is a valid one and gives an
  // empty file.
  EXPECT_EQ(ReadAll(Path("t.pak")), "");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "t.pak"}));
}

}  // namespace
}  // namespace raruz::test
