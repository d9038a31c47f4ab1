// CompareComic: which differences make two records different comics and which do not,
// including records whose counts claim more than their arrays hold.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "comic_fixtures.h"

namespace {

// Returns identical bytes on each call, so two fresh records differ only by what a test then
// changes. The memset comes first because the later copies leave the padding and most of the text
// fields unwritten, and leftover stack bytes there could turn an equal pair into a different one.
_JXDOMemComicTemplateExTbU BaseRecord() {
  _JXDOMemComicTemplateExTbU r;
  std::memset(&r, 0, sizeof r);
  // The case table leans on these counts: Keys[3] of track 0 is the first key past its three, and
  // Keys[2] the last one in use.
  const auto t = comic_test::WithExtension(comic_test::MakeTemplate("  42abc", 3, {3, 0, 2}),
                                           comic_test::DrivingExtension(5));
  // Copies the extended template over the front of the record, which relies on both types laying
  // out their shared fields alike. The text part keeps the zeros from the memset.
  std::memcpy(&r, &t, sizeof t);
  r.HasTextInfo = 1;
  // sizeof on the literal counts the closing NUL, so "Sans" copies five 16-bit units, or 10 bytes.
  std::memcpy(r.TextInfo.FontName, u"Sans", sizeof u"Sans");
  std::memcpy(r.TextInfo.Text, u"Hello", sizeof u"Hello");
  // 0x41 is the code of 'A'. The colour case changes it to 0x61, 'a', so a comparison that ignored
  // letter case here would wrongly find the two equal.
  r.TextInfo.Color[0] = 0x41;
  return r;
}

struct CompareCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(_JXDOMemComicTemplateExTbU&);
  // 1 when the changed record still counts as the same comic, 0 when it does not.
  int expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of the
// raw bytes of the case.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.what; }

class ComicCompare : public ::testing::TestWithParam<CompareCase> {};

// Asks in both orders, because a comparison that took its flags or counts from one side only could
// pass in one order and fail in the other.
TEST_P(ComicCompare, AnswersSameOrDifferent) {
  const CompareCase& c = GetParam();
  auto a = BaseRecord();
  auto b = BaseRecord();
  c.change(b);
  CJXDOMemComic store(1);
  EXPECT_EQ(store.CompareComic(&a, &b), c.expected) << c.what;
  EXPECT_EQ(store.CompareComic(&b, &a), c.expected) << c.what;
}

// The cases expecting 1 come first, then those expecting 0. Names match by their leading number: "
// 42abc" and "+42xyz" both give 42, while "43" differs. Frames are treated in two ways: frame 1 of
// the stamp's first sequence is unused and ignored, but frame 100 of the extension's sequence
// counts. A new record field needs a case here on the side it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComicCompare,
    ::testing::Values(
        CompareCase{"identical", [](auto&) {}, 1},
        CompareCase{"template id", [](auto& r) { r.TemplateID = 99; }, 1},
        CompareCase{"head params 1 to 3", [](auto& r) { r.HeadParam1 = 1; r.HeadParam2 = 2; r.HeadParam3 = 3; }, 1},
        CompareCase{"name after its number", [](auto& r) { std::memcpy(r.Name, "+42xyz", 7); }, 1},
        CompareCase{"stamp image id", [](auto& r) { r.Stamp.StampImageID = 8; r.Stamp.StampReserved = 1; }, 1},
        CompareCase{"second factors", [](auto& r) { r.ExtInfo.ScaleX2 = 1; r.ExtInfo.ScaleY2 = 2; }, 1},
        CompareCase{"case of a text letter", [](auto& r) { r.TextInfo.Text[0] = u'h'; }, 1},
        CompareCase{"case of a font letter", [](auto& r) { r.TextInfo.FontName[1] = u'A'; }, 1},
        CompareCase{"unused key", [](auto& r) { r.Tracks[0].Keys[3].Time = 1; }, 1},
        CompareCase{"unused sequence", [](auto& r) { r.Stamp.Sequences[1].Length = 4; }, 1},
        CompareCase{"unused frame", [](auto& r) { r.Stamp.Sequences[0].Frames[1] = 4; }, 1},
        CompareCase{"extension ignored without flag",
                    [](auto& r) { r.HasExtInfo = 0; r.ExtInfo.Speed = 1; }, 0},
        CompareCase{"name number", [](auto& r) { std::memcpy(r.Name, "43", 3); }, 0},
        CompareCase{"head param 4", [](auto& r) { r.HeadParam4 = 1; }, 0},
        CompareCase{"duration", [](auto& r) { r.Duration = 1; }, 0},
        CompareCase{"key count", [](auto& r) { r.Tracks[2].KeyCount = 1; }, 0},
        CompareCase{"key reserved bytes", [](auto& r) { r.Tracks[0].Keys[2].Reserved[1] = 1; }, 0},
        CompareCase{"grid", [](auto& r) { r.Stamp.GridDim1 = 1; }, 0},
        CompareCase{"second grid dimension", [](auto& r) { r.Stamp.GridDim2 = 1; }, 0},
        CompareCase{"sub-image count", [](auto& r) { r.Stamp.SubImageCount = 1; }, 0},
        CompareCase{"sequence count", [](auto& r) { r.Stamp.SequenceCount = 2; }, 0},
        CompareCase{"sequence length", [](auto& r) { r.Stamp.Sequences[0].Length = 2; }, 0},
        CompareCase{"checksum", [](auto& r) { r.StampCheckSum = 1; }, 0},
        CompareCase{"sequence frame", [](auto& r) { r.Stamp.Sequences[0].Frames[0] = 9; }, 0},
        CompareCase{"extension speed", [](auto& r) { r.ExtInfo.Speed = 1; }, 0},
        CompareCase{"extension rate", [](auto& r) { r.ExtInfo.SubImageRate = 1; }, 0},
        CompareCase{"extension offset x", [](auto& r) { r.ExtInfo.OffsetX = 1; }, 0},
        CompareCase{"extension offset y", [](auto& r) { r.ExtInfo.OffsetY = 1; }, 0},
        CompareCase{"extension opacity", [](auto& r) { r.ExtInfo.Opacity = 1; }, 0},
        CompareCase{"extension scale x", [](auto& r) { r.ExtInfo.ScaleX = 1; }, 0},
        CompareCase{"extension scale y", [](auto& r) { r.ExtInfo.ScaleY = 1; }, 0},
        CompareCase{"extension stamp image", [](auto& r) { r.ExtInfo.StampImageID = 1; }, 0},
        CompareCase{"extension grid", [](auto& r) { r.ExtInfo.GridDim2 = 1; }, 0},
        CompareCase{"text layout value", [](auto& r) { r.TextInfo.TextParams[5] = 1; }, 0},
        CompareCase{"text style flag", [](auto& r) { r.TextInfo.StyleFlag2 = 1; }, 0},
        CompareCase{"text parameter 9", [](auto& r) { r.TextInfo.TextParam9 = 1; }, 0},
        CompareCase{"font name", [](auto& r) { r.TextInfo.FontName[0] = u'T'; }, 0},
        CompareCase{"extension frame", [](auto& r) { r.ExtInfo.Sequence.Frames[100] = 9; }, 0},
        // Numbers compare exactly, even where their bytes look like letters.
        CompareCase{"extension frame 'A' against 'a'",
                    [](auto& r) { r.ExtInfo.Sequence.Frames[0x41] = 0x61; }, 0},
        CompareCase{"colour 'A' against 'a'", [](auto& r) { r.TextInfo.Color[0] = 0x61; }, 0},
        CompareCase{"text beyond ASCII", [](auto& r) { r.TextInfo.Text[0] = u'\u4E48'; }, 0},
        CompareCase{"text flag", [](auto& r) { r.HasTextInfo = 0; }, 0}),
    comic_test::CaseName());

// Counts beyond the arrays compare as stored; only the elements that exist are read.
TEST(ComicCompareCounts, OversizedCountsCompareTheArraysThatExist) {
  // The oversized counts are set before b is copied from a, so both records hold the same ones and
  // the first comparison must give 1.
  auto a = BaseRecord();
  a.Tracks[1].KeyCount = 300;
  a.Stamp.SequenceCount = 900;
  a.Stamp.Sequences[15].Length = 4000;
  auto b = a;
  CJXDOMemComic store(1);
  EXPECT_EQ(store.CompareComic(&a, &b), 1);
  // A difference in a high element must still be found, which shows that an oversized count does
  // not make the walk skip the array or stop early.
  b.Tracks[1].Keys[63].PosX = 1;
  EXPECT_EQ(store.CompareComic(&a, &b), 0);
  // Starting again from a leaves one difference for each check, so a 0 can have only one cause.
  b = a;
  b.Stamp.Sequences[15].Frames[127] = 1;
  EXPECT_EQ(store.CompareComic(&a, &b), 0);
  b = a;
  // 300 and 301 both lie beyond the array. Had the counts been cut down to its size before
  // comparing, they would be equal and the answer would be 1.
  b.Tracks[1].KeyCount = 301;
  EXPECT_EQ(store.CompareComic(&a, &b), 0);
}

// A null on either side is answered with 0, the same value as for different comics, and not with a
// separate error code.
TEST(ComicCompareCounts, NullRecordIsNoMatch) {
  auto a = BaseRecord();
  CJXDOMemComic store(1);
  EXPECT_EQ(store.CompareComic(&a, nullptr), 0);
  EXPECT_EQ(store.CompareComic(nullptr, &a), 0);
}

}  // namespace
