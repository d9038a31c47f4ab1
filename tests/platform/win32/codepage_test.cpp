// Code pages on Windows: the host's is the thread's ANSI code page, and Windows' CP1252
// maps the bytes that iconv leaves undefined to the C1 controls of the same number.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

TEST(WindowsCodePage, HostCodePageIsTheAnsiCodePage) {
  EXPECT_EQ(raruz::platform::HostCodePage(), "CP" + std::to_string(::GetACP()));
  char16_t dst[8];
  char back[8];
  EXPECT_EQ(raruz::platform::NarrowToWide("abc", 8, dst, 8), 3);
  EXPECT_EQ(raruz::platform::WideToNarrow(dst, 8, back, 8), 3);
  EXPECT_EQ(std::string(back), "abc");
}

TEST(WindowsCodePage, Cp1252ByteUndefinedElsewhereIsItsControl) {
  char16_t dst[8];
  EXPECT_EQ(raruz::platform::NarrowToWideIn("CP1252", "a\x81", 2, dst, 8), 2);
  EXPECT_EQ(std::u16string(dst), u"a\u0081");
}

}  // namespace
