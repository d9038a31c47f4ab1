// Memory systems on Windows: the sweep at destruction deletes stray "*.tmp" files, but not
// one that another handle holds open without sharing it, as a live region holds its own;
// and the folder is refused when it is no folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mmf/mmf_system.h"
#include "mmf/mmf_test_support.h"

namespace {

using raruz::test::ListNames;

class WindowsSweepTest : public ::testing::Test {
 protected:
  std::string Dir() const { return scope_.dir().kvtmp() + "\\"; }

  raruz::test::TmpdirScope scope_;  // before the systems, which read the path when built
};

TEST_F(WindowsSweepTest, StrayFilesGoButOnesHeldOpenStay) {
  ASSERT_TRUE(std::filesystem::create_directory(scope_.dir().kvtmp()));
  std::ofstream(Dir() + "KV_1.tmp") << "stray";
  std::ofstream(Dir() + "KV_2.tmp") << "busy";
  std::ofstream(Dir() + "notes.txt") << "not ours";
  const std::wstring busy = std::filesystem::path(Dir() + "KV_2.tmp").wstring();
  HANDLE held = ::CreateFileW(busy.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    CKVMMFSys sys;
  }
  ::CloseHandle(held);
  EXPECT_EQ(ListNames(Dir()), (std::vector<std::string>{"KV_2.tmp", "notes.txt"}));
}

TEST_F(WindowsSweepTest, LiveBackingFilesAreNotReadableByOthersAndGoWithTheirRegion) {
  CKVMMFSys sys;
  std::uint32_t h = 0;
  ASSERT_TRUE(sys.Alloc(1, &h));
  const auto names = ListNames(Dir());
  ASSERT_EQ(names.size(), 1u);
  const std::wstring path = std::filesystem::path(Dir() + names[0]).wstring();
  HANDLE other = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  sys.Free(h);
  EXPECT_TRUE(ListNames(Dir()).empty());
}

TEST_F(WindowsSweepTest, FolderThatIsAFileIsRefused) {
  std::ofstream(scope_.dir().kvtmp()) << "a file where the folder goes";
  CKVMMFSys sys;
  std::uint32_t h = 0;
  EXPECT_FALSE(sys.Alloc(1, &h));
  EXPECT_TRUE(std::filesystem::is_regular_file(scope_.dir().kvtmp()));
}

}  // namespace
