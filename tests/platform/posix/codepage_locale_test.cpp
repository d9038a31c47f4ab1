// Code pages on POSIX: the classic locales count as UTF-8, and a byte that iconv's CP1252
// leaves undefined becomes U+FFFD.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/codepage.h"

namespace {

TEST(PosixCodePage, UndefinedCp1252ByteIsReplaced) {
  char16_t dst[8];
  EXPECT_EQ(raruz::platform::NarrowToWideIn("CP1252", "a\x81", 2, dst, 8), 2);
  EXPECT_EQ(std::u16string(dst), u"a\uFFFD");
}

TEST(PosixCodePage, ClassicLocalesCountAsUtf8) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(raruz::platform::HostCodePage(), "UTF-8");
  char16_t wide[8];
  EXPECT_EQ(raruz::platform::NarrowToWide("\xC3\xA9", 8, wide, 8), 1);
  EXPECT_EQ(wide[0], u'\u00E9');
  ASSERT_NE(std::setlocale(LC_CTYPE, "POSIX"), nullptr);
  EXPECT_EQ(raruz::platform::HostCodePage(), "UTF-8");
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_EQ(raruz::platform::HostCodePage(), "UTF-8");
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
