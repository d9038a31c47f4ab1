// The extension of a record: its default, the sub-image setters, IsExtAnimation, and
// the stamp identifier and checksum setters.
#include <gtest/gtest.h>

#include <cstring>

#include "comic_fixtures.h"

namespace {

using comic_test::MakeTemplate;

// Each test gets a new store with one record at index 0 that has no extension yet, so a test can
// see whether a call creates one.
class ComicExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    auto t = MakeTemplate("1", 1, {2});
    t.Stamp.Sequences[0].Length = 3;
    // Frames hold 1 to 128, all different and none zero, so a copied frame can be told from a
    // filled or a cleared one.
    for (int k = 0; k < 128; ++k) t.Stamp.Sequences[0].Frames[k] = static_cast<std::uint8_t>(k + 1);
    ASSERT_EQ(store.AddExTemplate(&t), 0);
  }
  // Returns a copy, so a test must call it again after a setter to see the change. It uses EXPECT
  // because ASSERT only works in functions returning void.
  _JXDOMemComicTemplateEx Record() {
    _JXDOMemComicTemplateEx t;
    EXPECT_EQ(store.GetExTemplate(0, &t), 0);
    return t;
  }
  CJXDOMemComic store;
};

TEST_F(ComicExtension, DefaultIsIdentityOverTheFirstSequence) {
  _JXDOMemComicExtInfo e;
  // Filling with 0xEE first lets the memcmp below catch any byte, reserved ones included, that
  // GetExtInfo leaves unwritten.
  std::memset(&e, 0xEE, sizeof e);
  ASSERT_EQ(store.GetExtInfo(0, &e), 0);
  auto expected = comic_test::IdentityExtension();
  expected.Sequence = Record().Stamp.Sequences[0];
  EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0);
  EXPECT_EQ(Record().HasExtInfo, 0);  // reading gives no extension
}

TEST_F(ComicExtension, SubImageKeyFillsFromIndexToTheEnd) {
  // 0x103 is stored as 3. Frames 0 to 119 keep the k + 1 taken from the stamp's first sequence,
  // and frames 120 to 127 become 3. Length stays 3 although the filled frames lie beyond it.
  ASSERT_EQ(store.SetExtSubImageKey(0, 120, 0x103), 0);  // low 8 bits
  auto t = Record();
  EXPECT_EQ(t.HasExtInfo, 1);
  for (int k = 0; k < 128; ++k)
    EXPECT_EQ(t.ExtInfo.Sequence.Frames[k], k >= 120 ? 3 : k + 1) << k;
  EXPECT_EQ(t.ExtInfo.Sequence.Length, 3);
  EXPECT_EQ(t.ExtInfo.Speed, 256);
}

TEST_F(ComicExtension, SubImageKeyFromEndOnlyGivesTheExtension) {
  // 128 is one past the last frame, so no frame is written, yet the call succeeds and still
  // creates the default extension.
  ASSERT_EQ(store.SetExtSubImageKey(0, 128, 3), 0);
  auto t = Record();
  EXPECT_EQ(t.HasExtInfo, 1);
  auto expected = comic_test::IdentityExtension();
  expected.Sequence = t.Stamp.Sequences[0];
  EXPECT_EQ(std::memcmp(&t.ExtInfo, &expected, sizeof expected), 0);
}

// A negative start fills every frame and nothing in front of them.
TEST_F(ComicExtension, SubImageKeyWithNegativeStartFillsFromFrameZero) {
  ASSERT_EQ(store.SetExtSubImageKey(0, -5, 7), 0);
  auto t = Record();
  for (int k = 0; k < 128; ++k) EXPECT_EQ(t.ExtInfo.Sequence.Frames[k], 7) << k;
  // The two reserved bytes and the two-byte Length sit directly before Frames. A write starting at
  // index -5 would hit the reserved bytes at -1 and -2, Length at -3 and -4, and the byte before
  // the sequence at -5.
  EXPECT_EQ(t.ExtInfo.Sequence.Length, 3);
  EXPECT_EQ(t.ExtInfo.Sequence.Reserved[0], 0);
  EXPECT_EQ(t.ExtInfo.Sequence.Reserved[1], 0);
  EXPECT_EQ(t.ExtInfo.GridDim2, 0);
}

// A refused grid, 7 on either side, must not create an extension. In the accepted call the last
// two arguments land in reverse: 3 goes to GridDim2 and 2 to GridDim1, and their product 6 becomes
// SubImageCount. Length 20 may exceed that count.
TEST_F(ComicExtension, SubImageInfoChecksGridAndStores) {
  EXPECT_EQ(store.SetExtSubImageInfo(0, 20, 7, 2), -1);
  EXPECT_EQ(store.SetExtSubImageInfo(0, 20, 2, 7), -1);
  EXPECT_EQ(Record().HasExtInfo, 0);
  ASSERT_EQ(store.SetExtSubImageInfo(0, 20, 3, 2), 0);
  auto t = Record();
  EXPECT_EQ(t.HasExtInfo, 1);
  EXPECT_EQ(t.ExtInfo.GridDim1, 2);
  EXPECT_EQ(t.ExtInfo.GridDim2, 3);
  EXPECT_EQ(t.ExtInfo.SubImageCount, 6);
  EXPECT_EQ(t.ExtInfo.Sequence.Length, 20);
}

// The extension is set first so that there is a second identifier to update. Of 0x10005 the low 16
// bits, 5, are kept, while the checksum keeps all 32 bits. Length 4 shows that the existing
// extension survived, since a new default would have taken 3 from the stamp.
TEST_F(ComicExtension, StampSettersWriteBothIdentifiersAndChecksum) {
  auto e = comic_test::DrivingExtension(4);
  ASSERT_EQ(store.SetExtInfo(0, &e), 0);
  ASSERT_EQ(store.SetStampImageId(0, 0x10005), 0);
  ASSERT_EQ(store.SetStampImageCheckSum(0, 0xDEADBEEF), 0);
  auto t = Record();
  EXPECT_EQ(t.Stamp.StampImageID, 5);
  EXPECT_EQ(t.ExtInfo.StampImageID, 5);
  EXPECT_EQ(t.StampCheckSum, 0xDEADBEEFu);
  EXPECT_EQ(t.ExtInfo.Sequence.Length, 4);
}

struct AnimationCase {
  const char* what;
  // Held as int and narrowed to 16 bits in the test, so values up to 65535 arrive unchanged.
  int sequence_count;
  int lengths[3];
  int ext_length;  // -1: no extension
  int expected;
};

class IsExtAnimation : public ::testing::TestWithParam<AnimationCase> {};

// The expected values fit a total frame count that must exceed 1. Without an extension it is the
// sum of the lengths of the sequences in use; with one it is the sequence count times the
// extension's length, so 1 x 2 gives 1 and 0 x 5 gives 0.
TEST_P(IsExtAnimation, CountsFramesOverSequences) {
  const AnimationCase& c = GetParam();
  auto t = MakeTemplate("1", 1);
  t.Stamp.SequenceCount = static_cast<std::uint16_t>(c.sequence_count);
  for (int s = 0; s < 3; ++s) t.Stamp.Sequences[s].Length = static_cast<std::uint16_t>(c.lengths[s]);
  // Behind the 16 sequences lies the checksum: a sum that ran past them would count it.
  t.StampCheckSum = 5;
  if (c.ext_length >= 0) {
    t.HasExtInfo = 1;
    t.ExtInfo = comic_test::IdentityExtension();
    t.ExtInfo.Sequence.Length = static_cast<std::uint16_t>(c.ext_length);
  }
  CJXDOMemComic store;
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  EXPECT_EQ(store.IsExtAnimation(0), c.expected);
}

// In "count beyond 16" the lengths add up to 1, and reading on into the checksum would push the
// total over 1. In "large counts" 65535 x 65535 is 4294836225, which does not fit a signed 32-bit
// integer and would turn negative there.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsExtAnimation,
    ::testing::Values(AnimationCase{"one frame", 1, {1, 0, 0}, -1, 0},
                      AnimationCase{"two sequences of one", 2, {1, 1, 0}, -1, 1},
                      AnimationCase{"unused sequence", 1, {1, 5, 0}, -1, 0},
                      AnimationCase{"count beyond 16", 40000, {0, 0, 1}, -1, 0},
                      AnimationCase{"extension of one", 1, {9, 9, 9}, 1, 0},
                      AnimationCase{"extension of two", 1, {0, 0, 0}, 2, 1},
                      AnimationCase{"extension, no sequence", 0, {9, 0, 0}, 5, 0},
                      AnimationCase{"large counts", 65535, {0, 0, 0}, 65535, 1}),
    comic_test::CaseName());

}  // namespace
