// POSIX paths: a backslash is a character of a name like any other.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"

namespace {

TEST(PosixPathExtension, BackslashIsPartOfTheName) {
  EXPECT_EQ(std::wstring(raruz::platform::PathExtension(L"dir/a.b\\name")), L".b\\name");
}

}  // namespace
