// The tool's own text rules: strict UTF-8, and template text to JSON and back without loss.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "text/template_text.h"
#include "text/unicode.h"

namespace {

using tpltool::Json;

// The `name` becomes part of the test's name, so GoogleTest needs it unique and made of letters,
// digits and underscores. A `bytes` literal ends at its first NUL when it turns into a
// std::string.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

class StrictUtf8 : public testing::TestWithParam<Utf8Case> {};

// Compares only whether decoding succeeds; the code points it yields are not looked at.
TEST_P(StrictUtf8, AcceptsOnlyTheShortestFormOfRealCodePoints) {
  EXPECT_EQ(tpltool::DecodeUtf8(GetParam().bytes).has_value(), GetParam().valid);
}

// The overlong cases would give an ordinary character if their bits were simply joined: C0 AF
// gives 0x2F, a slash, and C0 AE gives a dot. ED A0 80 would give the surrogate D800, and F4 90 80
// 80 gives 0x110000, one past the largest code point. The literal before "b" is split because a
// hex escape takes every hex digit that follows, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Forms, StrictUtf8,
    testing::Values(Utf8Case{"ascii", "sub/b.tpl", true}, Utf8Case{"two", "\xC3\xA9", true},
                    Utf8Case{"three", "\xE3\x81\x82", true},
                    Utf8Case{"four", "\xF0\x9F\x98\x80", true},
                    Utf8Case{"largest", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"overlong_slash", "sub\xC0\xAF" "b", false},
                    Utf8Case{"overlong_dot", "\xC0\xAE\xC0\xAE", false},
                    Utf8Case{"overlong_c1", "\xC1\xBF", false},
                    Utf8Case{"overlong_three", "\xE0\x80\xAF", false},
                    Utf8Case{"overlong_four", "\xF0\x80\x80\xAF", false},
                    Utf8Case{"surrogate", "\xED\xA0\x80", false},
                    Utf8Case{"above_10ffff", "\xF4\x90\x80\x80", false},
                    Utf8Case{"f5", "\xF5\x80\x80\x80", false},
                    Utf8Case{"lone_continuation", "a\x80", false},
                    Utf8Case{"cut_short", "\xE3\x81", false},
                    Utf8Case{"shift_jis", "\x83\x41\x83\x43", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemplateText, TextOfTheCodePageIsAString) {
  const char name[12] = "12 wave";
  EXPECT_EQ(tpltool::NarrowTextJson(name, sizeof name), Json("12 wave"));
  // Seven units and the NUL fill the array exactly. The length passed below counts char16_t units,
  // not bytes.
  const char16_t font[8] = u"Gothic\u3042";
  EXPECT_EQ(tpltool::WideTextJson(font, 8), Json("Gothic\u3042"));
}

TEST(TemplateText, BytesOutsideTheCodePageKeepTheirUnits) {
  // The locale belongs to the whole process and is not put back, so tests that run later in the
  // same process see it too.
  std::setlocale(LC_ALL, "C");  // narrow text is UTF-8 here
  const char name[12] = "\x83\x41\x83\x43";  // Shift-JIS, not UTF-8
  const Json j = tpltool::NarrowTextJson(name, sizeof name);
  EXPECT_EQ(j, (Json{{"bytes", {0x83, 0x41, 0x83, 0x43}}}));
  std::string back, why;
  ASSERT_TRUE(tpltool::NarrowTextFromJson(j, back, why)) << why;
  EXPECT_EQ(back, "\x83\x41\x83\x43");
  // Only the bytes that are not printable ASCII are escaped: 0x41 and 0x43 show as A and C.
  EXPECT_EQ(tpltool::TextForDisplay(j), "\\x83A\\x83C");
  // The JSON is valid and prints: nlohmann refuses to dump invalid UTF-8.
  EXPECT_NO_THROW((void)j.dump());
}

TEST(TemplateText, UnpairedSurrogatesKeepTheirUnits) {
  // D83D is a high surrogate and needs a low one after it, but 'b' follows. One bad unit turns the
  // whole text into the list form, and the closing 0 is left out of the list.
  const char16_t text[4] = {u'a', 0xD83D, u'b', 0};
  const Json j = tpltool::WideTextJson(text, 4);
  EXPECT_EQ(j, (Json{{"utf16", {0x61, 0xD83D, 0x62}}}));
  std::u16string back;
  std::string why;
  ASSERT_TRUE(tpltool::WideTextFromJson(j, back, why)) << why;
  EXPECT_EQ(back, std::u16string(text, 3));
  EXPECT_EQ(tpltool::TextForDisplay(j), "a\\uD83Db");
}

TEST(TemplateText, StringsReadBackAsTheirUnits) {
  std::u16string wide;
  std::string narrow, why;
  ASSERT_TRUE(tpltool::WideTextFromJson(Json("\xF0\x9F\x98\x80"), wide, why)) << why;
  // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  EXPECT_EQ(wide, std::u16string({0xD83D, 0xDE00}));
  ASSERT_TRUE(tpltool::NarrowTextFromJson(Json("abc"), narrow, why)) << why;
  EXPECT_EQ(narrow, "abc");
}

TEST(TemplateText, RefusesWhatIsNeitherForm) {
  // The explicit length 3 keeps the NUL inside the string; without it the value would be plain
  // "a", which is accepted.
  const Json common[] = {Json(12), Json(nullptr), Json::array(), Json(std::string("a\0b", 3)),
                         Json(std::string("\xC0\xAF"))};
  // A unit must be an integer from 1 to 65535, the list must be an array and the object's only
  // key, and "bytes" belongs to narrow text.
  const Json wide_only[] = {Json{{"utf16", {-1}}}, Json{{"utf16", {70000}}}, Json{{"utf16", {0}}},
                            Json{{"utf16", "x"}}, Json{{"utf16", {1}}, {"extra", 1}},
                            Json{{"bytes", {65}}}};
  const Json narrow_only[] = {Json{{"bytes", {256}}}, Json{{"bytes", {0}}}, Json{{"bytes", {1.5}}},
                              Json{{"utf16", {65}}}};
  std::u16string wide;
  std::string narrow, why;
  for (const Json& j : common) {
    EXPECT_FALSE(tpltool::WideTextFromJson(j, wide, why)) << j.dump();
    EXPECT_FALSE(tpltool::NarrowTextFromJson(j, narrow, why)) << j.dump();
  }
  for (const Json& j : wide_only) {
    // Cleared each time, so that a reason left by an earlier refusal cannot satisfy the check
    // below.
    why.clear();
    EXPECT_FALSE(tpltool::WideTextFromJson(j, wide, why)) << j.dump();
    EXPECT_FALSE(why.empty());
  }
  for (const Json& j : narrow_only) {
    why.clear();
    EXPECT_FALSE(tpltool::NarrowTextFromJson(j, narrow, why)) << j.dump();
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace

// Whole fields: what lies behind a text's NUL survives as the raw form, and a field that
// is clean behind its text stays the plain text form.
TEST(TextFields, UnitsBehindTheNulSurviveAsTheRawForm) {
  // The text ends at index 4, but the 7 at index 6 would be lost in a plain string. The raw form
  // runs to the last nonzero unit, so 7 of the 12 are listed.
  const char narrow[12] = {'w', 'a', 'v', 'e', 0, 0, 7, 0, 0, 0, 0, 0};
  const Json j = tpltool::NarrowFieldJson(narrow, sizeof narrow);
  EXPECT_EQ(j, Json::parse(R"({"raw": [119, 97, 118, 101, 0, 0, 7]})"));
  char back[12];
  // The filler shows that reading writes the whole field: the five units the raw form leaves out
  // must come back as 0, not 0x55.
  std::memset(back, 0x55, sizeof back);
  std::string why;
  ASSERT_TRUE(tpltool::NarrowFieldFromJson(j, back, sizeof back, why)) << why;
  EXPECT_EQ(std::memcmp(back, narrow, sizeof back), 0);

  const char clean[12] = {'w', 'a', 'v', 'e'};
  EXPECT_EQ(tpltool::NarrowFieldJson(clean, sizeof clean), "wave");
  // `back` still holds the 7 from the raw form, so the comparison also proves that a short text
  // clears the rest of the field.
  ASSERT_TRUE(tpltool::NarrowFieldFromJson("wave", back, sizeof back, why));
  EXPECT_EQ(std::memcmp(back, clean, sizeof back), 0);

  // The raw form takes any unit, even the lone surrogate 0xD800, which is 55296 in the list.
  char16_t wide[32] = {u'S', 0, 0xD800, 0};
  const Json w = tpltool::WideFieldJson(wide, 32);
  EXPECT_EQ(w, Json::parse(R"({"raw16": [83, 0, 55296]})"));
  char16_t wide_back[32];
  ASSERT_TRUE(tpltool::WideFieldFromJson(w, wide_back, 32, why)) << why;
  EXPECT_EQ(std::memcmp(wide_back, wide, sizeof wide), 0);
}

TEST(TextFields, TooLongOrMalformedValuesAreRefusedWithTheReason) {
  char field[4];
  char16_t wide[4];
  std::string why;
  EXPECT_FALSE(tpltool::NarrowFieldFromJson("abcde", field, sizeof field, why));
  // The wording is compared exactly, and it differs between a text and a raw list that are too
  // long.
  EXPECT_EQ(why, "is 5 code units long, more than the field's 4");
  EXPECT_FALSE(tpltool::NarrowFieldFromJson(Json::parse(R"({"raw": [1, 2, 3, 4, 5]})"), field, sizeof field, why));
  EXPECT_EQ(why, "holds 5 code units, more than the field's 4");
  EXPECT_FALSE(tpltool::NarrowFieldFromJson(Json::parse(R"({"raw": [256]})"), field, sizeof field, why));
  EXPECT_FALSE(tpltool::WideFieldFromJson(Json::parse(R"({"raw16": [65536]})"), wide, 4, why));
  EXPECT_FALSE(tpltool::WideFieldFromJson(Json::parse(R"({"raw": [65]})"), wide, 4, why));
  // A text exactly as long as the field fills it, with no NUL: the library's readers
  // stop at the field's end.
  EXPECT_TRUE(tpltool::NarrowFieldFromJson("abcd", field, sizeof field, why));
  EXPECT_EQ(std::string(field, 4), "abcd");
  // With no NUL there is nothing behind the text, so a full field reads back as a plain string and
  // not as the raw form.
  EXPECT_EQ(tpltool::NarrowFieldJson(field, sizeof field), "abcd");
}
