// The inputs of a command: a file counts as one only while the command holds it open, so
// a file read and deleted (a scratch copy read back) never lends its identity to a file
// that later gets the same inode number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/atomic_output.h"
#include "files/input_file.h"
#include "files/tool_error.h"
#include "tools/test_files.h"

namespace {

namespace fs = std::filesystem;

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

tpltool::os::FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TEST(CommandInputs, AnInputCountsWhileTheCommandHoldsIt) {
  const fs::path root = test_files::MakeSuiteFolder("command_inputs_test");
  const tpltool::CommandInputs inputs;
  test_files::Write(root / "kept", "kept");
  { const tpltool::InputFile in((root / "kept").string()); }
  const struct stat kept = StatOf(root / "kept");
  EXPECT_TRUE(tpltool::IsAnInput(IdOf(kept)));
  EXPECT_THROW(tpltool::CheckOutputTarget((root / "kept").string()), tpltool::ToolError);

  // Scratch files read and deleted, then new files made in their place and beside them:
  // a file system that hands out a freed inode number again (ext4 does, soon) would give
  // a new file a deleted input's identity.
  for (int round = 0; round < 20; ++round) {
    const fs::path scratch = root / ("scratch" + std::to_string(round));
    fs::create_directories(scratch);
    test_files::Write(scratch / "readback", "x");
    { const tpltool::InputFile in((scratch / "readback").string()); }
    fs::remove_all(scratch);
    for (int k = 0; k < 25; ++k) {
      const fs::path made = root / ("new" + std::to_string(round) + "-" + std::to_string(k));
      test_files::Write(made, "new");
      const struct stat st = StatOf(made);
      EXPECT_FALSE(tpltool::IsAnInput(IdOf(st))) << made << " took a deleted input's identity";
      EXPECT_NO_THROW(tpltool::CheckOutputTarget(made.string())) << made;
    }
  }
  fs::remove_all(root);
}

}  // namespace
