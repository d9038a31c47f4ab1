// The tool's atomic output: a file is replaced whole or not at all, and a target that is
// not a regular file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/atomic_output.h"
#include "tools/test_files.h"
#include "files/tool_error.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, root_, made before the test body and removed after it. Every
// expected list names "tmp", even in the test where the only write fails, so that entry does not
// count as a leftover of a write.
class AtomicOutput : public testing::Test {
 protected:
  void SetUp() override { root_ = test_files::MakeSuiteFolder("atomic_output_test"); }
  // remove_all deletes symbolic links themselves and does not follow them, so a link to /dev/null
  // costs only the link.
  void TearDown() override { fs::remove_all(root_); }
  // Nothing but the named entries is left in the folder: no temporary.
  void ExpectOnly(std::initializer_list<const char*> names) {
    // Names in a folder are unique, so every entry being listed and the count matching together
    // prove the exact set. With {"a.json", "tmp"}, a stray temporary gives n = 3 and a failed
    // lookup, while a missing file shows only as n = 1. The iteration does not descend into
    // subfolders.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(root_)) {
      ++n;
      EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const char* x) { return e.path().filename() == x; }),
                names.end())
          << e.path();
    }
    EXPECT_EQ(n, names.size());
  }
  fs::path root_;
};

TEST_F(AtomicOutput, WritesAndReplacesAWholeFile) {
  const fs::path f = root_ / "a.json";
  tpltool::WriteFileAtomically(f.string(), "first");
  EXPECT_EQ(test_files::Read(f), "first");
  tpltool::WriteFileAtomically(f.string(), "second, longer");
  EXPECT_EQ(test_files::Read(f), "second, longer");
  // Going from 14 bytes to none shows that nothing of the longer text survives, and that empty
  // content still leaves a file.
  tpltool::WriteFileAtomically(f.string(), "");
  EXPECT_EQ(test_files::Read(f), "");
  ExpectOnly({"a.json", "tmp"});
}

TEST_F(AtomicOutput, RefusesTargetsThatAreNotRegularFilesAndLeavesThemAlone) {
  fs::create_directory(root_ / "folder");
  fs::create_symlink(root_ / "folder", root_ / "folder_link");
  fs::create_symlink("/dev/null", root_ / "device_link");
  for (const char* name : {"folder", "folder_link", "device_link"}) {
    try {
      tpltool::WriteFileAtomically((root_ / name).string(), "new");
      // ADD_FAILURE records the failure without leaving the loop, so the remaining names are still
      // tried.
      ADD_FAILURE() << name << " was replaced";
    } catch (const tpltool::ToolError& e) {
      EXPECT_EQ(e.exit_code(), tpltool::kExitFile);
    }
  }
  EXPECT_TRUE(fs::is_directory(root_ / "folder"));
  // is_symlink looks at the link itself, where is_directory would follow it. A rename onto the
  // link's own path would leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(root_ / "folder_link"));
  EXPECT_TRUE(fs::is_symlink(root_ / "device_link"));
  ExpectOnly({"folder", "folder_link", "device_link", "tmp"});
}

TEST_F(AtomicOutput, ALinkToARegularFileReplacesTheFileItLeadsTo) {
  test_files::Write(root_ / "real", "old");
  fs::create_symlink(root_ / "real", root_ / "link");
  tpltool::WriteFileAtomically((root_ / "link").string(), "new");
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_EQ(test_files::Read(root_ / "real"), "new");
  ExpectOnly({"real", "link", "tmp"});
}

TEST_F(AtomicOutput, AFinishedFileIsPutInPlaceAsTheFileItReplaces) {
  test_files::Write(root_ / "real", "old");
  // Mode 0640 is set on the old file only; under a umask of 022 a new file would normally get
  // 0644, so finding 0640 afterwards shows the mode was carried over.
  fs::permissions(root_ / "real", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(root_ / "real", root_ / "link");
  fs::create_directory(root_ / "scratch");
  test_files::Write(root_ / "scratch" / "made", "made elsewhere");
  tpltool::PutFileInPlace((root_ / "scratch" / "made").string(), (root_ / "link").string());
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_EQ(test_files::Read(root_ / "real"), "made elsewhere");
  // status follows links, and the mask keeps just the nine read, write and execute bits.
  EXPECT_EQ(fs::status(root_ / "real").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_empty(root_ / "scratch"));  // moved, not copied
  // A target that is a folder is refused, and the finished file stays where it was.
  fs::create_directory(root_ / "folder");
  test_files::Write(root_ / "scratch" / "again", "x");
  EXPECT_THROW(tpltool::PutFileInPlace((root_ / "scratch" / "again").string(), (root_ / "folder").string()),
               tpltool::ToolError);
  EXPECT_EQ(test_files::Read(root_ / "scratch" / "again"), "x");
  fs::remove_all(root_ / "scratch");
  ExpectOnly({"real", "link", "folder", "tmp"});
}

TEST_F(AtomicOutput, AMissingFolderFailsWithoutCreatingAnything) {
  EXPECT_THROW(tpltool::WriteFileAtomically((root_ / "no" / "a.json").string(), "x"), tpltool::ToolError);
  // The missing parent "no" must not have been made on the way to the failure.
  ExpectOnly({"tmp"});
}

}  // namespace
