// The one path splitter: the file name's extension comes from its last '.' after the last
// separator, on every platform.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/file.h"

namespace {

using raruz::platform::PathExtension;

TEST(PathExtension, IsTheLastDotOfTheFileName) {
  const struct {
    const wchar_t* path;
    const wchar_t* extension;
  } cases[] = {
      {L"dir/name.tpl", L".tpl"}, {L"dir.d/name", L""},   {L"name.", L"."},   {L"a.b.c", L".c"},
      {L"", L""},                 {L".hidden", L".hidden"}, {L"dir/", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(PathExtension(c.path)), c.extension) << std::string(c.path, c.path + std::wcslen(c.path));
  }
  EXPECT_EQ(PathExtension(nullptr), nullptr);
}

}  // namespace
