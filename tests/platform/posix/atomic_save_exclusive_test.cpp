// The atomic save's temporary is always a file of its own: a name that someone else
// holds, here a link planted at the very name the save picks, is passed over, and what
// the link leads to is never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/atomic_save.h"
#include "platform/file_faults.h"

namespace raruz::test {
namespace {

struct Planting {
  std::string victim;   // what the planted link leads to
  std::string planted;  // the temporary's name the link took
};

Planting& Plant() {
  static Planting plant;
  return plant;
}

// Forwards every call; the first temporary the save tries to create finds a link there.
const platform::FileSyscalls& PlantingSyscalls() {
  static const platform::FileSyscalls table = [] {
    platform::FileSyscalls t = FaultyFileSyscalls();
    t.open = [](const char* path, int flags, mode_t mode) {
      const std::string name = path;
      if ((flags & O_CREAT) && Plant().planted.empty() && name.ends_with(".tmp")) {
        if (symlink(Plant().victim.c_str(), path) == 0) Plant().planted = name;
      }
      return FaultyFileSyscalls().open(path, flags, mode);
    };
    return t;
  }();
  return table;
}

class AtomicSaveExclusiveTest : public FileTest {};

TEST_F(AtomicSaveExclusiveTest, TemporaryNameTakenByALinkIsPassedOver) {
  WriteAll(Path("victim"), "not to be written");
  WriteAll(Path("t.pak"), "earlier");
  Plant() = Planting{Path("victim"), ""};
  std::string temp;
  {
    const platform::ScopedFileSyscalls planting(PlantingSyscalls());
    platform::CAtomicSave save(WPath("t.pak").c_str());
    CFile file;
    CFileException error;
    ASSERT_TRUE(save.Create(file, &error)) << error.what();
    temp = save.TempPath();
    file.Write("new content", 11);
    ASSERT_TRUE(save.Commit(file, &error)) << error.what();
  }
  ASSERT_FALSE(Plant().planted.empty());  // the link was in the save's way
  EXPECT_NE(temp, Plant().planted);
  EXPECT_EQ(ReadAll(Path("victim")), "not to be written");
  EXPECT_EQ(ReadAll(Path("t.pak")), "new content");
  EXPECT_FALSE(std::filesystem::is_symlink(Path("t.pak")));
  EXPECT_TRUE(std::filesystem::is_symlink(Plant().planted));  // not the save's to remove
}

}  // namespace
}  // namespace raruz::test
