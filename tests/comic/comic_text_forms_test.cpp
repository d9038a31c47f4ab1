// The narrow and wide template forms converted into each other, and colour texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "comic_fixtures.h"

namespace {

// Conversions run in the "C" locale, whose narrow text is UTF-8.
class ComicTextForms : public ::testing::Test {
 protected:
  // Copies the locale's name into a string, because a later setlocale call may overwrite the text
  // the returned pointer refers to.
  void SetUp() override {
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

  // Gives a narrow record whose texts have more bytes than characters: the font name is 5 bytes
  // for 4 characters, the text 9 bytes for 6. The parameters get distinct values, so a swapped
  // field shows.
  static _JXDOMemComicTemplateExTb NarrowRecord() {
    _JXDOMemComicTemplateExTb tb;
    std::memset(&tb, 0x3C, sizeof tb);  // head, tracks, stamp and extension: any bytes
    auto& s = tb.TextInfo;
    for (int k = 0; k < 6; ++k) s.TextParams[k] = static_cast<std::int16_t>(k + 1);
    std::strcpy(s.FontName, "Gr\xC3\xBCn");
    std::strcpy(s.Text, "caf\xC3\xA9 \xE6\x97\xA5");
    s.Color[0] = 1, s.Color[1] = 2, s.Color[2] = 3, s.Color[3] = 4;
    s.TextParam7 = 7, s.TextParam8 = 8, s.TextParam9 = 9;
    s.StyleFlag1 = 1, s.StyleFlag2 = 0, s.StyleFlag3 = 1;
    return tb;
  }
  CJXDOMemComic store;
  std::string saved_;
};

TEST_F(ComicTextForms, NarrowToWideAndBack) {
  auto tb = NarrowRecord();
  _JXDOMemComicTemplateExTbU u;
  std::memset(&u, 0, sizeof u);
  ASSERT_EQ(store.TransFormTemplateA2U(&u, &tb), 1);
  // Everything in front of TextInfo has the same layout in both forms and is carried over byte for
  // byte.
  EXPECT_EQ(std::memcmp(&u, &tb, offsetof(_JXDOMemComicTemplateExTbU, TextInfo)), 0);
  EXPECT_EQ(std::u16string(u.TextInfo.FontName), u"Gr\u00FCn");
  EXPECT_EQ(std::u16string(u.TextInfo.Text), u"caf\u00E9 \u65E5");
  EXPECT_EQ(u.TextInfo.TextParams[5], 6);
  EXPECT_EQ(u.TextInfo.Color[3], 4);
  EXPECT_EQ(u.TextInfo.TextParam9, 9);
  EXPECT_EQ(u.TextInfo.StyleFlag3, 1);

  _JXDOMemComicTemplateExTb back;
  // Uses the same filler as NarrowRecord, so that bytes the conversion leaves unwritten, such as
  // those behind the font name's NUL, still match in the comparison below.
  std::memset(&back, 0x3C, sizeof back);
  ASSERT_EQ(store.TransFormTemplateU2A(&back, &u), 1);
  // Drops the last sizeof Text bytes from the comparison. This leaves out exactly the text only as
  // long as Text is the final member.
  EXPECT_EQ(std::memcmp(&back, &tb, sizeof tb - sizeof tb.TextInfo.Text), 0);
  EXPECT_STREQ(back.TextInfo.Text, tb.TextInfo.Text);
}

TEST_F(ComicTextForms, TextsThatDoNotFitAreCutAtAWholeCharacter) {
  _JXDOMemComicTemplateExTbU u;
  std::memset(&u, 0, sizeof u);
  // 30 ASCII letters and an 'é': 32 bytes narrow, with no room left for the NUL.
  std::u16string font(30, u'a');
  font += u"\u00E9";
  // Copies 31 characters and the NUL, 64 bytes in all.
  std::memcpy(u.TextInfo.FontName, font.c_str(), (font.size() + 1) * 2);
  for (int k = 0; k < 1024; ++k) u.TextInfo.Text[k] = u'\u65E5';  // no NUL at all
  _JXDOMemComicTemplateExTb tb;
  ASSERT_EQ(store.TransFormTemplateU2A(&tb, &u), 1);
  // The first byte of the 'é' would still fit in front of the NUL, but half a character must not
  // be written, so all of it goes.
  EXPECT_EQ(std::string(tb.TextInfo.FontName), std::string(30, 'a'));
  // Each character takes 3 bytes: 1023 / 3 = 341 of them fill 1023 bytes, and the NUL takes the
  // last of the 1024.
  EXPECT_EQ(std::strlen(tb.TextInfo.Text), 1023u / 3 * 3);

  // A narrow text of 1024 bytes without NUL fills 1023 characters.
  std::memset(tb.TextInfo.Text, 'z', sizeof tb.TextInfo.Text);
  ASSERT_EQ(store.TransFormTemplateA2U(&u, &tb), 1);
  EXPECT_EQ(std::u16string(u.TextInfo.Text), std::u16string(1023, u'z'));
}

TEST_F(ComicTextForms, NullRecordsGiveZero) {
  _JXDOMemComicTemplateExTbU u;
  _JXDOMemComicTemplateExTb tb;
  EXPECT_EQ(store.TransFormTemplateA2U(nullptr, &tb), 0);
  EXPECT_EQ(store.TransFormTemplateA2U(&u, nullptr), 0);
  EXPECT_EQ(store.TransFormTemplateU2A(nullptr, &u), 0);
  EXPECT_EQ(store.TransFormTemplateU2A(&tb, nullptr), 0);
}

struct ColorCase {
  std::string text;
  // Index of the last character to read, not a length: 14 for the 15 characters of "RGB(12, 34,
  // 56)".
  int last;
  std::uint8_t rgb[3];
};

class ComicColorText : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ComicColorText, GivesColour) {
  const ColorCase& c = GetParam();
  comic_test::TestComic store(1);
  _JXDOMemComicTextInfoU info;
  std::memset(&info, 0x55, sizeof info);
  // The parameter is const, so a copy provides the writable char pointer that is passed on.
  std::string text = c.text;
  store.String2Color(info, text.data(), c.last);
  EXPECT_EQ(info.Color[0], c.rgb[0]) << c.text;
  EXPECT_EQ(info.Color[1], c.rgb[1]) << c.text;
  EXPECT_EQ(info.Color[2], c.rgb[2]) << c.text;
  EXPECT_EQ(info.Color[3], 255);
  EXPECT_EQ(info.TextParam7, 0x5555);  // nothing else is touched
}

// Each channel keeps the low byte of its number: 300 gives 300 - 256 = 44, and the fourteen nines
// give 255. Missing numbers leave 0 and extra ones are ignored. With last = 8 the text ends at
// "RGB(12, 3", so the second channel is 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComicColorText,
    ::testing::Values(ColorCase{"RGB(12, 34, 56)", 14, {12, 34, 56}},
                      ColorCase{"RGB(0, 50, 7)", 12, {0, 50, 7}},
                      ColorCase{"RGB(300, 1, 2)", 13, {44, 1, 2}},
                      ColorCase{"RGB(1, 2, 3) RGB(9, 9, 9)", 24, {1, 2, 3}},  // stops at ')'
                      ColorCase{"RGB(1, 2, 3, 4, 5)", 17, {1, 2, 3}},
                      ColorCase{"RGB(7)", 5, {7, 0, 0}},
                      ColorCase{"none", 3, {0, 0, 0}},
                      ColorCase{"RGB(12, 34, 56)", 8, {12, 3, 0}},  // only text[0..last]
                      ColorCase{"RGB(99999999999999, 1, 1)", 25, {0xFF & 99999999999999ull, 1, 1}}));

// A null text must not be read even though the index promises eleven characters; the result is
// opaque black.
TEST(ComicColorText, NoTextGivesBlack) {
  comic_test::TestComic store(1);
  _JXDOMemComicTextInfoU info{};
  store.String2Color(info, nullptr, 10);
  EXPECT_EQ(info.Color[3], 255);
  EXPECT_EQ(info.Color[0] | info.Color[1] | info.Color[2], 0);
}

}  // namespace
