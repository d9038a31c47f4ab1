// Code-page conversion: decoding and encoding in several code pages, replacement of
// undefined and unrepresentable characters, cutting at whole characters, NUL endings.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace {

using raruz::platform::NarrowToWideIn;
using raruz::platform::WideToNarrowIn;

// Runs both conversion directions through tables: each row gives a code page, an input, the room
// in the destination and the text expected back. The parameterized tests convert into a prefilled
// 16-unit buffer and check the returned length and the terminated string. Two plain tests then
// cover what no row can express, an unknown code page and a destination with no room. The room
// given in a row must not exceed 16, the size of the local buffers.
struct Decode {
  const char* code_page;
  std::string narrow;
  std::size_t dst_units;
  std::u16string wide;
};

class CodePageDecode : public ::testing::TestWithParam<Decode> {};

TEST_P(CodePageDecode, GivesUtf16CutAndTerminated) {
  const Decode& c = GetParam();
  char16_t dst[16];
  // The filler makes a missing terminator visible: without a NUL after the last converted unit,
  // the string read back would run on into the x's.
  std::fill(std::begin(dst), std::end(dst), u'x');
  const int n = NarrowToWideIn(c.code_page, c.narrow.data(), c.narrow.size(), dst, c.dst_units);
  // The returned length leaves out the NUL: "abcdef" with room for 4 gives "abc" and 3.
  EXPECT_EQ(n, static_cast<int>(c.wide.size()));
  EXPECT_EQ(std::u16string(dst), c.wide);
}

// Room counts UTF-16 units including the NUL. 'a' plus a surrogate pair needs 1 + 2 + 1 = 4, so
// with 3 the whole pair is dropped and no lone half is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageDecode,
    ::testing::Values(Decode{"UTF-8", "h\xC3\xA9llo", 16, u"h\u00E9llo"},
                      Decode{"UTF-8", "a\xFF" "b", 16, u"a\uFFFDb"},         // undefined byte
                      Decode{"UTF-8", "a\xE3\x81", 16, u"a\uFFFD"},          // cut-off character
                      Decode{"UTF-8", "a\xF0\x9F\x98\x80", 3, u"a"},         // pair does not fit
                      Decode{"UTF-8", "a\xF0\x9F\x98\x80", 4, u"a\U0001F600"},
                      Decode{"UTF-8", "abcdef", 4, u"abc"},
                      Decode{"UTF-8", "", 4, u""},
                      Decode{"CP1252", "\x80\xE9", 16, u"\u20AC\u00E9"},
                      Decode{"SHIFT_JIS", "a\x82\xA0", 16, u"a\u3042"}));

struct Encode {
  const char* code_page;
  std::u16string wide;
  std::size_t dst_bytes;
  std::string narrow;
};

class CodePageEncode : public ::testing::TestWithParam<Encode> {};

TEST_P(CodePageEncode, GivesNarrowCutAndTerminated) {
  const Encode& c = GetParam();
  char dst[16];
  std::memset(dst, 'x', sizeof dst);
  const int n = WideToNarrowIn(c.code_page, c.wide.data(), c.wide.size(), dst, c.dst_bytes);
  EXPECT_EQ(n, static_cast<int>(c.narrow.size()));
  EXPECT_EQ(std::string(dst), c.narrow);
}

// Here room counts bytes. The replacement depends on the target: a lone surrogate becomes the
// three bytes of U+FFFD in UTF-8 but '?' in CP1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageEncode,
    ::testing::Values(Encode{"UTF-8", u"h\u00E9", 16, "h\xC3\xA9"},
                      Encode{"UTF-8", u"a\u00E9", 3, "a"},                  // 'é' needs two bytes
                      Encode{"UTF-8", u"a\U0001F600", 6, "a\xF0\x9F\x98\x80"},
                      Encode{"UTF-8", u"a\xD800" "b", 16, "a\xEF\xBF\xBD" "b"},  // lone half
                      Encode{"CP1252", u"\u20AC\u4E00", 16, "\x80?"},       // not in CP1252
                      Encode{"CP1252", u"a\xDC00", 16, "a?"},
                      Encode{"SHIFT_JIS", u"a\u3042", 3, "a"},
                      Encode{"SHIFT_JIS", u"a\u3042", 4, "a\x82\xA0"}));

TEST(CodePage, UnknownCodePageLeavesEmptyString) {
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(NarrowToWideIn("NO-SUCH-CODE-PAGE", "abc", 3, wide, 4), -1);
  // The buffer starts as x's, so a zero here proves that the failing call wrote the terminator
  // itself.
  EXPECT_EQ(wide[0], 0);
  char narrow[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(WideToNarrowIn("NO-SUCH-CODE-PAGE", u"abc", 3, narrow, 4), -1);
  EXPECT_EQ(narrow[0], 0);
}

TEST(CodePage, NoRoomLeavesDestinationAlone) {
  char16_t wide = u'x';
  // With zero room even the NUL has no place, so the result is 0 and not the -1 of a failure.
  EXPECT_EQ(NarrowToWideIn("UTF-8", "abc", 3, &wide, 0), 0);
  EXPECT_EQ(wide, u'x');
}

}  // namespace
