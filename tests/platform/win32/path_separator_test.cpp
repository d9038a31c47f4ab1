// Windows paths: a backslash separates folders as a slash does, so a dot in a folder's
// name is no extension of the file.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"

namespace {

TEST(WindowsPathExtension, BackslashEndsAFolderName) {
  EXPECT_EQ(std::wstring(raruz::platform::PathExtension(L"C:\\dir.d\\name")), L"");
  EXPECT_EQ(std::wstring(raruz::platform::PathExtension(L"C:\\dir.d\\a.PAK")), L".PAK");
  EXPECT_EQ(std::wstring(raruz::platform::PathExtension(L"dir.d/sub\\name")), L"");
}

}  // namespace
