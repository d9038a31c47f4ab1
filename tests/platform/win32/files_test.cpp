// The file classes and the atomic save on Windows: the causes of refused opens, a whole
// write-read-seek-cut round, and saves that replace, refuse a read-only target and leave
// no temporary either way.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_save.h"
#include "platform/file.h"
#include "scratch_base.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using raruz::platform::CAtomicSave;

// Exercises the file classes and the atomic save on the real Windows file system, with no faults
// injected. Each test gets a fresh folder from SetUp, works on names inside it through Path, and
// checks the outcome with Contents and Names. Save is the shared route through Create, one write
// and Commit. Names matters as much as Contents, because a leftover temporary would show up as a
// second entry.
class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = raruz::test::MakeFreshFolder(raruz::test::ScratchBase(), "win-files-");
    // TearDown still runs when this fails; its iterator then reports an error through ec and the
    // loop is skipped.
    ASSERT_FALSE(dir_.empty());
  }
  // Windows does not delete a read-only file, so the attributes are reset before the folder is
  // removed. The error code overloads keep a cleanup problem from throwing.
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
      ::SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ec);
  }
  std::wstring Path(const char* name) const { return (fs::path(dir_) / name).wstring(); }
  std::string Contents(const char* name) const {
    // Binary mode keeps line ends as stored. A missing file also reads as empty, so an empty
    // result does not prove that the file exists.
    std::ifstream in(fs::path(dir_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Names() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  bool Save(const std::wstring& target, const std::string& bytes, CFileException* error) {
    CAtomicSave save(target.c_str());
    CStdioFile file;
    if (!save.Create(file, error)) return false;
    // A failed write leaves Save as an exception, while failures of Create and Commit come back as
    // false.
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return save.Commit(file, error);
  }

  std::string dir_;
};

TEST_F(WindowsFilesTest, RefusedOpensGiveTheirCause) {
  const struct {
    std::wstring path;
    int cause;
  } cases[] = {
      {Path("missing.bin"), CFileException::fileNotFound},
      {std::wstring(dir_.begin(), dir_.end()), CFileException::accessDenied},  // a folder
      {L"NUL", CFileException::accessDenied},                                   // a device
      {Path("no-such-folder\\x.bin"), CFileException::badPath},
  };
  // A missing file and a missing folder on the way to it give different causes here, fileNotFound
  // and badPath.
  for (const auto& c : cases) {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, c.cause) << CFileException::CauseName(error.m_cause);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(WindowsFilesTest, WriteReadSeekAndCut) {
  CFile file(Path("round.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  file.Write("abcdefgh", 8);
  EXPECT_EQ(file.GetLength(), 8u);
  EXPECT_EQ(file.Seek(-3, CFile::end), 5u);
  char got[8] = {};
  // Asks for 8 bytes at position 5 of 8, so only the last three come back.
  EXPECT_EQ(file.Read(got, 8), 3u);
  EXPECT_EQ(std::string(got, 3), "fgh");
  // The read left the position at 8, past the new end, and the cut brings it back to 4.
  file.SetLength(4);
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(file.GetLength(), 4u);
  try {
    file.Seek(-1, CFile::begin);
    ADD_FAILURE() << "a seek before the start succeeded";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  file.Close();
  EXPECT_EQ(Contents("round.bin"), "abcd");
}

TEST_F(WindowsFilesTest, SaveCreatesThenReplacesAndLeavesNoTemporary) {
  CFileException error;
  ASSERT_TRUE(Save(Path("t.tpl"), "first", &error)) << error.what();
  // The target exists by now, so this save takes the replacing path where the first one created
  // the file.
  ASSERT_TRUE(Save(Path("t.tpl"), "second, longer", &error)) << error.what();
  EXPECT_EQ(Contents("t.tpl"), "second, longer");
  EXPECT_EQ(Names(), 1u);
}

// Wine's MoveFileExW replaces a read-only target where Windows refuses; the save checks
// the target itself, so both refuse it and keep the file.
TEST_F(WindowsFilesTest, ReadOnlyTargetIsRefusedAndKept) {
  CFileException error;
  ASSERT_TRUE(Save(Path("ro.tpl"), "keep", &error)) << error.what();
  // Set only after the first save, which needs a writable target to create the content that must
  // survive.
  ASSERT_TRUE(::SetFileAttributesW(Path("ro.tpl").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Save(Path("ro.tpl"), "lost", &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_EQ(Contents("ro.tpl"), "keep");
  EXPECT_EQ(Names(), 1u);
}

}  // namespace
