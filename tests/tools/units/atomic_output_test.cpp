// The tool's atomic output: a file is replaced whole or not at all, and a target that is
// not a regular file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "atomic_output.h"
#include "test_files.h"
#include "tool_error.h"

namespace {

namespace fs = std::filesystem;

// Runs WriteFileAtomically on real files in the folder that SetUp obtains and TearDown deletes.
// The tests cover replacement, refusal of a folder or link, and a missing parent folder. Each ends
// by matching the folder's entries against an exact list, which would expose a leftover temporary.
// That list must name tmp, though no test here creates it.
class AtomicOutput : public testing::Test {
 protected:
  void SetUp() override { root_ = test_files::MakeSuiteFolder("atomic_output_test"); }
  void TearDown() override { fs::remove_all(root_); }
  // Nothing but the named entries is left in the folder: no temporary.
  void ExpectOnly(std::initializer_list<const char*> names) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(root_)) {
      ++n;
      EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const char* x) { return e.path().filename() == x; }),
                names.end())
          << e.path();
    }
    // The loop catches only unexpected entries; the count catches missing ones, so the names
    // passed must be distinct.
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
  // Empty data skips the write loop, yet the empty temporary is still renamed over the old text.
  tpltool::WriteFileAtomically(f.string(), "");
  EXPECT_EQ(test_files::Read(f), "");
  ExpectOnly({"a.json", "tmp"});
}

TEST_F(AtomicOutput, RefusesTargetsThatAreNotRegularFilesAndLeavesThemAlone) {
  fs::create_directory(root_ / "folder");
  test_files::Write(root_ / "real", "kept");
  // The target check uses lstat, which sees the link itself, so it is refused although it leads to
  // a regular file.
  fs::create_symlink(root_ / "real", root_ / "link");
  for (const char* name : {"folder", "link"}) {
    try {
      tpltool::WriteFileAtomically((root_ / name).string(), "new");
      ADD_FAILURE() << name << " was replaced";
    } catch (const tpltool::ToolError& e) {
      EXPECT_EQ(e.exit_code(), tpltool::kExitFile);
      EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_directory(root_ / "folder"));
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_EQ(test_files::Read(root_ / "real"), "kept");
  ExpectOnly({"folder", "real", "link", "tmp"});
}

TEST_F(AtomicOutput, AMissingFolderFailsWithoutCreatingAnything) {
  // The failed lstat passes the target check; the open then fails with something other than
  // EEXIST, so it throws without retrying.
  EXPECT_THROW(tpltool::WriteFileAtomically((root_ / "no" / "a.json").string(), "x"), tpltool::ToolError);
  ExpectOnly({"tmp"});
}

}  // namespace
