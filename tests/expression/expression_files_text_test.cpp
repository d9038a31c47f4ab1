// The template text without files: the deform code numbering, the writer's exact bytes,
// the line splitting, the number scan, and the reader's rules line by line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "expression/expression_files.h"
#include "expression_fixtures.h"

namespace {
using namespace raruz::expression;
using raruz::test::MakeTemplateEx;

// A view, not a copy: the string must outlive every use of the span. Embedded NULs are included,
// the string's own terminator is not.
std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// Reads `text` into a zeroed record, with the text's own length as its size.
_JXDOMemExpressionTemplateEx Read(const std::string& text) {
  // Zeroing first means that a field the text never mentions reads as 0 in the tests.
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  ReadTemplateText(Bytes(text), static_cast<std::uint32_t>(text.size()), rec);
  return rec;
}

// Copies the entries in use. DeformCount must lie within the array, as no bound is checked here.
std::vector<DeformEntry> Entries(const _JXDOMemExpressionTemplateEx& rec) {
  return {rec.Data.Deform, rec.Data.Deform + rec.Data.DeformCount};
}

MATCHER_P3(Entry, kind, code, amount, "") {
  return arg.Kind == kind && arg.Code == code && arg.Amount == amount;
}

// Text with `n` lines of "\t<value>" each.
std::string ValueLines(int n, int value) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "\t" + std::to_string(value) + "\n";
  return s;
}

// Codes 3 to 7 are rotated: 3 and 4 become 6 and 7, while 5, 6 and 7 become 3, 4 and 5. All other
// values here pass unchanged. The mapping is not its own inverse (3 gives 6, but 6 gives 4), so
// both directions are checked.
TEST(DeformCodes, FileNumberingAndItsInverse) {
  const std::pair<int, int> table[] = {{0, 0}, {1, 1}, {2, 2},   {3, 6},   {4, 7},  {5, 3},
                                       {6, 4}, {7, 5}, {8, 8},   {9, 9},   {10, 10}, {12, 12},
                                       {255, 255}, {-1, -1}, {1000, 1000}};
  for (const auto& [memory, file] : table) {
    EXPECT_EQ(file, DeformCodeToFile(memory)) << "memory code " << memory;
    EXPECT_EQ(memory, DeformCodeFromFile(file)) << "file number " << file;
  }
}

// A deform line holds code, kind, amount, while the entry in memory is kind, code, amount. So {0,
// 3, -20} becomes file code 6, kind 0, -20. The GUID and the kind print as signed numbers:
// 0xFFFFFFFE is -2 and kind 200 is -56. The block values print unsigned, so 65535 stays. Amounts
// follow two spaces and are padded to four characters, which 12345 exceeds.
TEST(TemplateTextWriter, LaysOutEveryLineExactly) {
  auto rec = MakeTemplateEx(0xFFFFFFFEu, "ignored", 0);
  for (int k = 0; k < 36; ++k) rec.Data.MorphTarget[k] = static_cast<std::uint16_t>(k == 0 ? 65535 : k);
  for (int k = 0; k < 12; ++k) rec.Data.BoneControl[k] = static_cast<std::uint16_t>(100 + k);
  rec.Data.DeformCount = 4;
  rec.Data.Deform[0] = {0, 3, -20};
  rec.Data.Deform[1] = {kKindMorphTarget, 0, 0};
  rec.Data.Deform[2] = {200, 12, 12345};
  rec.Data.Deform[3] = {kKindBoneControl, 0, 0};
  rec.Data.Deform[4] = {1, 1, 1};  // past the count: not written

  std::string expected = "GUID:\n\t-2\nSynchronizeFace: 1\nMorphTarget:\n\t65535\n";
  for (int k = 1; k < 36; ++k) expected += "\t" + std::to_string(k) + "\n";
  expected += "BoneControl:\n";
  for (int k = 0; k < 12; ++k) expected += "\t" + std::to_string(100 + k) + "\n";
  expected +=
      "Deform:  6  0   -20\n"
      "Deform:  0  5     0\n"
      "Deform:  12  -56  12345\n"
      "Deform:  0  6     0\n";
  EXPECT_EQ(expected, BuildTemplateText(rec));
}

TEST(TemplateTextWriter, CorruptDeformCountWritesTheArrayOnly) {
  auto rec = MakeTemplateEx(1, "", 128);
  // The count says 60000 but the array has 128 entries; the writer must stop at the array's end
  // rather than trust the count.
  rec.Data.DeformCount = 60000;
  const std::string text = BuildTemplateText(rec);
  std::size_t lines = 0;
  // The step of one after each hit keeps find from returning the same "Deform:" again.
  for (std::size_t at = 0; (at = text.find("Deform:", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(128u, lines);
}

struct LinesCase {
  const char* label;
  std::string text;
  std::uint32_t limit;
  std::vector<std::string> lines;
};
// Lets the test framework show a case by its label instead of dumping the struct's bytes.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.label; }

class TemplateLinesCases : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TemplateLinesCases, SplitsAsTheReaderSeesIt) {
  const auto& c = GetParam();
  TemplateLines lines(Bytes(c.text), c.limit);
  std::vector<std::string> got;
  while (const auto line = lines.Next()) got.emplace_back(*line);
  EXPECT_EQ(c.lines, got);
}

using namespace std::string_literals;
// The limit counts characters taken per piece, the LF among them: with limit 4, "abc" and its LF
// fit exactly. With limit 3, "abc" fills the piece and the CR-LF left over gives an empty line. A
// NUL hides the rest of its own line only, and reading goes on after the next LF. The s suffix
// keeps those NULs in the string.
INSTANTIATE_TEST_SUITE_P(
    Rules, TemplateLinesCases,
    ::testing::Values(
        LinesCase{"LfLines", "ab\n\ncd\n", 100, {"ab", "", "cd"}},
        LinesCase{"LastLineWithoutLf", "ab\ncd", 100, {"ab", "cd"}},
        LinesCase{"CrBeforeLfDropped", "ab\r\ncd\r\n", 100, {"ab", "cd"}},
        LinesCase{"LoneCrKept", "a\rb\r\r\n", 100, {"a\rb\r"}},
        LinesCase{"CrAtEndKept", "ab\r", 100, {"ab\r"}},
        // The LF takes room in the buffer, the dropped CR does not.
        LinesCase{"LongLineInPieces", "abcdefg\n", 3, {"abc", "def", "g"}},
        LinesCase{"LfFillsThePiece", "abc\nd\n", 4, {"abc", "d"}},
        LinesCase{"CrLfAtPieceEnd", "abc\r\nd", 3, {"abc", "", "d"}},
        LinesCase{"NulEndsTheText", "G\0xy\n\0"s, 100, {"G", ""}},
        LinesCase{"ZeroLimitStillMovesOn", "ab", 0, {"a", "b"}}));

struct NumberCase {
  const char* text;
  std::optional<std::int32_t> value;
  std::size_t rest;  // characters left after a number
};

// White space and one sign may precede the digits, but nothing may stand between sign and digits.
// Values wrap modulo 2 to the 32nd, so 4294967295 gives -1.
TEST(ScanNumber, TakesWhatPercentDTakes) {
  const NumberCase cases[] = {
      {"\t5", 5, 0},          {"   -7x", -7, 1},     {"+3 4", 3, 2},
      {"\t\r\v12", 12, 0},    {"x1", std::nullopt, 0}, {"-", std::nullopt, 0},
      {"", std::nullopt, 0},  {"- 1", std::nullopt, 0},
      {"2147483647", 2147483647, 0},
      // Beyond 32 bits the low 32 bits are kept, without undefined arithmetic.
      {"4294967295", -1, 0},  {"4294967296", 0, 0}, {"-2147483648", INT32_MIN, 0},
      {"99999999999999999999", 0x630FFFFF, 0},
  };
  for (const auto& c : cases) {
    // ScanNumber shortens this view past what it took, which is how several numbers are read from
    // one line: "+3 4" leaves " 4", two characters. The remainder is compared only after a
    // success.
    std::string_view text = c.text;
    EXPECT_EQ(c.value, ScanNumber(text)) << '"' << c.text << '"';
    if (c.value) {
      EXPECT_EQ(c.rest, text.size()) << '"' << c.text << '"';
    }
  }
}

// Text that yields no entry gets a single morph-target entry of code 0 and amount 0. The reader
// adds no bone-control entry of its own here.
TEST(TemplateTextReader, GuidOnlyGivesOneMorphTargetEntry) {
  const auto rec = Read("GUID:\n\t4242\n");
  EXPECT_EQ(4242u, rec.GUID);
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(5, 0, 0)));
}

// The line right after a 'G' line is taken as the value, whatever it is. In the third text that is
// the empty line, so the 7 is never used. Starting from 99 shows that a zero is really stored.
TEST(TemplateTextReader, GuidLineMissingOrWithoutNumberGivesZero) {
  for (const std::string text : {"GUID:\n", "GUID:\nSynchronizeFace: 1\n", "G\n\n\t7\n"}) {
    _JXDOMemExpressionTemplateEx rec;
    std::memset(&rec, 0, sizeof rec);
    rec.GUID = 99;
    ReadTemplateText(Bytes(text), static_cast<std::uint32_t>(text.size()), rec);
    EXPECT_EQ(0u, rec.GUID) << text;
  }
}

// Code, kind and amount live on from line to line, and the stored code is the mapped one. Each
// line maps it again even when it brings no number, so the last four lines go from file 6 to 3,
// then 5, 7 and 4.
TEST(TemplateTextReader, DeformNumbersStickBetweenLines) {
  const auto rec = Read(
      "Deform:  4  0  -20\n"
      "Deform:  2  1\n"          // amount kept: -20
      "Deform:\n"                // code 2 and kind 1 kept
      "Deform:  6  0  9\n"       // file 6 is memory 3 ...
      "Deform:\n"                // ... and mapped again: memory 3 read as file 3 is 5
      "Deform:  x  3\n"          // no number at all: everything kept, code mapped once more
      "Dance\n");                // no "Deform:" literal: the same as no numbers
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(0, 6, -20), Entry(1, 2, -20),
                                                   Entry(1, 2, -20), Entry(0, 3, 9),
                                                   Entry(0, 5, 9), Entry(0, 7, 9),
                                                   Entry(0, 4, 9)));
}

// Worked out: 70000 - 65536 = 4464, 300 - 256 = 44, and -1 becomes 255. White space in the pattern
// also matches none at all, as in "Deform:1".
TEST(TemplateTextReader, DeformPatternMatchesAnyWhiteSpace) {
  const auto rec = Read("Deform:1\t2 -3\nDeform:  8  0  70000\nDeform:  300  -1  2\n");
  // Code and kind keep their low 8 bits, the amount its low 16 bits.
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(2, 1, -3), Entry(0, 8, 4464),
                                                   Entry(255, 44, 2)));
}

// Kinds above 4 are dropped, 99 as well as the two block kinds, since block entries come from the
// blocks themselves. A negative kind is not dropped: the -1 in the test above is kept as 255.
TEST(TemplateTextReader, KindsFiveAndSixAddNothing) {
  const auto rec = Read("Deform:  1  5  3\nDeform:  2  6  3\nDeform:  3  99  3\nDeform:  2  4  3\n");
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(4, 2, 3)));
}

TEST(TemplateTextReader, BlocksAreTakenByPosition) {
  // Any capital B starts a bone block; its 12 lines are values whatever they say.
  std::string text = "Bogus\nDeform:  1  1  1\nGUID:\n\t-5\n";
  // With the three lines before them, these eight make eleven lines of the block, so the header
  // added next is its twelfth and reads as 0.
  text += ValueLines(8, 3);
  text += "MorphTarget:\n";
  text += "Deform:  2  2  2\n";  // after the block: a deform line again
  const auto rec = Read(text);
  // "MorphTarget:" is the block's 12th line, so no morph block follows.
  const std::uint16_t bones[12] = {0, 0, 65531, 3, 3, 3, 3, 3, 3, 3, 3, 0};
  EXPECT_EQ(0, std::memcmp(bones, rec.Data.BoneControl, sizeof bones));
  EXPECT_EQ(0u, rec.GUID);  // the GUID line lay inside the block
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(6, 0, 0), Entry(2, 2, 2)));
}

// The 0xEE fill tells fields that are written from fields left alone. It also gives DeformCount a
// huge start value, so finding exactly one entry at the end shows that the reader resets the
// count.
TEST(TemplateTextReader, BlockCutShortByTheEndReadsZeros) {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0xEE, sizeof rec);
  const std::string text = "M\n\t70000\n\t-1\n\t9\n";
  ReadTemplateText(Bytes(text), static_cast<std::uint32_t>(text.size()), rec);
  EXPECT_EQ(4464, rec.Data.MorphTarget[0]);
  EXPECT_EQ(65535, rec.Data.MorphTarget[1]);
  EXPECT_EQ(9, rec.Data.MorphTarget[2]);
  // A block always fills its 36 values: the 33 that the text lacks are stored as 0, not left at
  // 0xEE.
  for (int k = 3; k < 36; ++k) EXPECT_EQ(0, rec.Data.MorphTarget[k]) << k;
  EXPECT_EQ(0xEEEEEEEEu, rec.GUID);  // untouched without a 'G' line
  EXPECT_EQ(0xEE, static_cast<std::uint8_t>(rec.Name[0]));
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(5, 0, 0)));
}

// First letters count only in upper case and in the first column, so a leading space or tab hides
// a line. With nothing recognised, the default morph-target entry appears.
TEST(TemplateTextReader, OtherFirstCharactersAreIgnored) {
  const auto rec = Read("guid:\n\t5\nSynchronizeFace: 1\nmorph\n bone\n\tDeform:  1  1  1\n\n");
  EXPECT_EQ(0u, rec.GUID);
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(5, 0, 0)));
}

// Of 130 lines the first 128 are kept, so the last slot holds amount 127. Later entries never
// overwrite earlier ones.
TEST(TemplateTextReader, FullArrayDropsFurtherEntries) {
  std::string text;
  for (int k = 0; k < 130; ++k) text += "Deform:  1  0  " + std::to_string(k) + "\n";
  text += "MorphTarget:\n" + ValueLines(36, 1);
  const auto rec = Read(text);
  ASSERT_EQ(128, rec.Data.DeformCount);
  EXPECT_THAT(rec.Data.Deform[127], Entry(0, 1, 127));
  EXPECT_EQ(1, rec.Data.MorphTarget[35]);  // the block is still read, its entry dropped
}

// A piece holds one character less than the size. At 5, the piece ":" follows "GUID" and is taken
// as the value line, which gives 0.
TEST(TemplateTextReader, SizeBoundsTheLinePieces) {
  const std::string text = "GUID:\n\t123456\n";
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  ReadTemplateText(Bytes(text), 5, rec);  // pieces "GUID", ":", "\t123", "456"
  EXPECT_EQ(0u, rec.GUID);
  // Seven characters per piece: just enough for the tab and six digits, so the number arrives
  // whole.
  ReadTemplateText(Bytes(text), 8, rec);
  EXPECT_EQ(123456u, rec.GUID);
  ReadTemplateText(Bytes(text), 0, rec);  // a size of 0 reads no line
  EXPECT_EQ(123456u, rec.GUID);
  EXPECT_THAT(Entries(rec), ::testing::ElementsAre(Entry(5, 0, 0)));
}

// Reading back changes the order: both block entries come first, then the deform entries in file
// order. The bone-control entry at index 1 is written as a line of kind 6, which the reader drops,
// so it appears once, from its block. The name is not part of the text and is not compared.
TEST(TemplateTextReader, WrittenTextReadsBack) {
  auto rec = MakeTemplateEx(0x80000001u, "name", 5, 7);
  rec.Data.Deform[1] = {kKindBoneControl, 0, 0};
  rec.Data.Deform[3] = {0, 3, -32768};
  rec.Data.Deform[4] = {4, 12, 32767};
  const std::string text = BuildTemplateText(rec);

  const auto back = Read(text);
  EXPECT_EQ(rec.GUID, back.GUID);
  EXPECT_EQ(0, std::memcmp(rec.Data.MorphTarget, back.Data.MorphTarget, 72));
  EXPECT_EQ(0, std::memcmp(rec.Data.BoneControl, back.Data.BoneControl, 24));
  // These two come from the fixture and must have kinds 0 to 4, or the reader would drop them.
  const DeformEntry d0 = rec.Data.Deform[0], d2 = rec.Data.Deform[2];
  EXPECT_THAT(Entries(back),
              ::testing::ElementsAre(Entry(5, 0, 0), Entry(6, 0, 0), Entry(d0.Kind, d0.Code, d0.Amount),
                                     Entry(d2.Kind, d2.Code, d2.Amount), Entry(0, 3, -32768),
                                     Entry(4, 12, 32767)));
}

TEST(PackageTags, ThreeLettersAndANulInAnyCase) {
  // Copies exactly four bytes, so each literal must supply four, its own NUL included. The fourth
  // byte must be NUL, which is why "pakx" fails although its first three letters match.
  const auto tag = [](const char* s) {
    std::byte t[4];
    std::memcpy(t, s, 4);
    return TagIs(t, "pak");
  };
  EXPECT_TRUE(tag("pak\0"));
  EXPECT_TRUE(tag("PaK\0"));
  EXPECT_FALSE(tag("pakx"));
  EXPECT_FALSE(tag("pa\0\0"));
  EXPECT_FALSE(tag("dat\0"));
}

}  // namespace
