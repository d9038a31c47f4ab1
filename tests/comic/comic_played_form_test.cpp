// The played form: an extension's transformation of keys (speed, offsets with limits,
// scaling with rounding, opacity), sub-image resampling and the repetitions.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "comic_fixtures.h"

namespace {

using comic_test::DrivingExtension;
using comic_test::IdentityExtension;
using comic_test::MakeTemplate;
using comic_test::Played;
using comic_test::WithExtension;

TEST(ComicPlayedForm, WithoutExtensionIsTheStoredForm) {
  auto t = MakeTemplate("1", 1, {3, 0, 2, 1});
  t.ExtInfo = DrivingExtension(10);  // ignored while HasExtInfo is 0
  int result = -9;
  const auto played = Played(t, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::memcmp(&played, &t, sizeof played), 0);
}

TEST(ComicPlayedForm, SpeedScalesTimesAndDurationOnce) {
  auto e = IdentityExtension();
  e.Speed = 512;
  const auto t = MakeTemplate("1", 1, {3, 2});
  const auto played = Played(WithExtension(t, e));
  EXPECT_EQ(played.Duration, 800);
  for (int track = 0; track < 2; ++track) {
    ASSERT_EQ(played.Tracks[track].KeyCount, t.Tracks[track].KeyCount);
    for (int k = 0; k < t.Tracks[track].KeyCount; ++k)
      EXPECT_EQ(played.Tracks[track].Keys[k].Time, 2 * t.Tracks[track].Keys[k].Time);
  }
  EXPECT_EQ(std::memcmp(&played.Stamp, &t.Stamp, sizeof t.Stamp), 0);
}

// One key through one extension setting.
struct KeyCase {
  const char* what;
  void (*setup)(_JXDOMemComicExtInfo&, ComicKey&);
  ComicKey (*expect)(ComicKey);
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

ComicKey TransformOne(const KeyCase& c) {
  auto t = MakeTemplate("1", 1, {1});
  auto e = IdentityExtension();
  c.setup(e, t.Tracks[0].Keys[0]);
  return Played(WithExtension(t, e)).Tracks[0].Keys[0];
}

class ComicKeyTransform : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ComicKeyTransform, GivesExpectedKey) {
  const KeyCase& c = GetParam();
  auto t = MakeTemplate("1", 1, {1});
  auto e = IdentityExtension();
  c.setup(e, t.Tracks[0].Keys[0]);
  const ComicKey expected = c.expect(t.Tracks[0].Keys[0]);
  const ComicKey got = TransformOne(c);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
      << c.what << ": time " << got.Time << " opacity " << int(got.Attr[1]) << " size "
      << got.SizeX << "x" << got.SizeY << " pos " << got.PosX << "," << got.PosY;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComicKeyTransform,
    ::testing::Values(
        KeyCase{"identity keeps every byte",
                [](auto&, auto& k) { k.Reserved[0] = 9; k.Attr[7] = 4; },
                [](ComicKey k) { return k; }},
        KeyCase{"offset limited above",
                [](auto& e, auto& k) { e.OffsetX = 2000; k.PosX = 0; },
                [](ComicKey k) { k.PosX = 1023; return k; }},
        KeyCase{"offset limited below",
                [](auto& e, auto& k) { e.OffsetY = -2000; k.PosY = 10; },
                [](ComicKey k) { k.PosY = -1023; return k; }},
        KeyCase{"offset added",
                [](auto& e, auto& k) { e.OffsetX = 30; e.OffsetY = -30; k.PosX = 1; k.PosY = 1; },
                [](ComicKey k) { k.PosX = 31; k.PosY = -29; return k; }},
        KeyCase{"size limited",
                [](auto& e, auto& k) { e.ScaleX = 1024; k.SizeX = 300; },
                [](ComicKey k) { k.SizeX = 1023; return k; }},
        KeyCase{"size rounds to nearest",
                [](auto& e, auto& k) { e.ScaleX = 128; k.SizeX = 5; e.ScaleY = 128; k.SizeY = 4; },
                [](ComicKey k) { k.SizeX = 3; k.SizeY = 2; return k; }},
        KeyCase{"second factor after the first, each rounded",
                [](auto& e, auto& k) { e.ScaleX = 128; e.ScaleX2 = 384; k.SizeX = 5; },
                [](ComicKey k) { k.SizeX = 5; return k; }},  // 5 -> 3 -> 4.5 rounds to 5
        KeyCase{"opacity scaled down",
                [](auto& e, auto& k) { e.Opacity = 128; k.Attr[1] = 201; },
                [](ComicKey k) { k.Attr[1] = 100; return k; }},
        KeyCase{"opacity limited",
                [](auto& e, auto& k) { e.Opacity = 512; k.Attr[1] = 200; },
                [](ComicKey k) { k.Attr[1] = 255; return k; }},
        KeyCase{"speed truncates toward zero",
                [](auto& e, auto& k) { e.Speed = 100; k.Time = 255; },
                [](ComicKey k) { k.Time = 99; return k; }},
        // -256 / 256 and -128 / 256 give 0, not -1 (65535).
        KeyCase{"negative products round toward zero",
                [](auto& e, auto& k) { e.Speed = -128; k.Time = 1; e.ScaleX = -128; k.SizeX = 2; },
                [](ComicKey k) { k.Time = 0; k.SizeX = 0; return k; }},
        // 1000 + 32767 wraps to -31769 before the limit.
        KeyCase{"position sum kept to 16 bits",
                [](auto& e, auto& k) { e.OffsetX = 32767; k.PosX = 1000; },
                [](ComicKey k) { k.PosX = -1023; return k; }},
        // 1000 * 32767 / 256 = 127996 keeps 62460, which the second factor makes 244.
        KeyCase{"size between the factors kept to 16 bits",
                [](auto& e, auto& k) { e.ScaleX = 32767; e.ScaleX2 = 1; k.SizeX = 1000; },
                [](ComicKey k) { k.SizeX = 244; return k; }}),
    comic_test::CaseName());

TEST(ComicPlayedForm, RepeatsTracksUntilTheSequenceIsCovered) {
  auto t = MakeTemplate("1", 1, {21, 2});
  const auto played = Played(WithExtension(t, DrivingExtension(10)));
  EXPECT_EQ(played.Duration, 1200);
  EXPECT_EQ(played.Tracks[0].KeyCount, 63);
  EXPECT_EQ(played.Tracks[1].KeyCount, 6);
  EXPECT_EQ(played.Tracks[2].KeyCount, 0);
  for (int repetition = 0; repetition < 3; ++repetition) {
    for (int k = 0; k < 21; ++k) {
      const ComicKey& key = played.Tracks[0].Keys[repetition * 21 + k];
      EXPECT_EQ(key.Time, t.Tracks[0].Keys[k].Time + 400 * repetition);
      EXPECT_EQ(key.SizeX, t.Tracks[0].Keys[k].SizeX);
    }
    EXPECT_EQ(played.Tracks[1].Keys[repetition * 2 + 1].Time, 10 + 400 * repetition);
  }
}

// A repetition's time offset is added before the speed scales the time, and the
// played length is compared with the target as an unsigned number, so a negative speed
// covers the sequence at once.
TEST(ComicPlayedForm, RepetitionsUnderSpeed) {
  struct Case {
    std::int16_t speed;
    int key_count;
    int played_duration;
    int last_time;
  };
  const Case cases[] = {
      {128, 10, 1000, 805},  // five repetitions of 200; (10 + 4 * 400) / 2
      {512, 4, 1600, 820},   // two repetitions of 800; (10 + 400) * 2
      {-256, 2, 65136, 65526},  // (-256 * 400) >> 8 unsigned, low 16 bits; -10
  };
  for (const Case& c : cases) {
    auto e = DrivingExtension(10);
    e.Speed = c.speed;
    const auto played = Played(WithExtension(MakeTemplate("1", 1, {2}), e));
    EXPECT_EQ(played.Tracks[0].KeyCount, c.key_count) << c.speed;
    EXPECT_EQ(played.Duration, c.played_duration) << c.speed;
    EXPECT_EQ(played.Tracks[0].Keys[c.key_count - 1].Time, c.last_time) << c.speed;
  }
}

TEST(ComicPlayedForm, StopsBeforeARepetitionWouldPassSixtyFourKeys) {
  auto t = MakeTemplate("1", 1, {40, 1});
  const auto played = Played(WithExtension(t, DrivingExtension(10)));
  EXPECT_EQ(played.Tracks[0].KeyCount, 40);
  EXPECT_EQ(played.Tracks[1].KeyCount, 1);
  EXPECT_EQ(played.Duration, 400);
}

TEST(ComicPlayedForm, DrivenStampIsResampled) {
  struct Case {
    std::uint16_t rate;
    std::uint16_t length;
    int played_length;
    int (*frame)(int);
  };
  const Case cases[] = {
      {512, 10, 20, [](int k) { return k / 2; }},
      {256, 10, 10, [](int k) { return k; }},
      {128, 10, 5, [](int k) { return std::min(2 * k, 127); }},
      // Rate 0 counts as 1: 256 source frames a step, so the last frame from k = 1 on;
      // the length scales to 0 and becomes 1.
      {0, 1, 1, [](int k) { return k == 0 ? 0 : 127; }},
  };
  for (const Case& c : cases) {
    auto t = MakeTemplate("1", 1, {1});
    t.Stamp.SequenceCount = 0;
    const auto played = Played(WithExtension(t, DrivingExtension(c.length, c.rate)));
    const StampInfo& s = played.Stamp;
    EXPECT_EQ(s.StampImageID, 12);
    EXPECT_EQ(s.SubImageCount, 4);
    EXPECT_EQ(s.GridDim1, 2);
    EXPECT_EQ(s.GridDim2, 2);
    EXPECT_EQ(s.SequenceCount, 1);
    EXPECT_EQ(s.Sequences[0].Length, c.played_length) << c.rate;
    for (int k = 0; k < 128; ++k) ASSERT_EQ(s.Sequences[0].Frames[k], c.frame(k)) << c.rate << " " << k;
  }
}

// A length beyond the 128 frames comes out unlimited: the played form shows it as the
// extension asks, and readers of the form cut it.
TEST(ComicPlayedForm, PlayedSequenceLengthIsNotLimitedToItsFrames) {
  auto t = MakeTemplate("1", 1, {1});
  const auto played = Played(WithExtension(t, DrivingExtension(100, 512)));
  EXPECT_EQ(played.Stamp.Sequences[0].Length, 200);
}

// A KeyCount above 64 stands for the 64 keys that exist.
TEST(ComicPlayedForm, OversizedKeyCountTransformsTheKeysThatExist) {
  auto t = MakeTemplate("1", 1, {64});
  t.Tracks[0].KeyCount = 500;
  auto e = IdentityExtension();
  e.Speed = 512;
  const auto played = Played(WithExtension(t, e));
  ASSERT_EQ(played.Tracks[0].KeyCount, 64);
  EXPECT_EQ(played.Tracks[0].Keys[63].Time, 2 * 630);
  // Driven, the 64 keys fill the track once.
  const auto driven = Played(WithExtension(t, DrivingExtension(10)));
  EXPECT_EQ(driven.Tracks[0].KeyCount, 64);
  EXPECT_EQ(driven.Duration, 400);
}

// Empty tracks write nothing, so only the played length decides; a speed of 0 never
// covers the sequence and ends after one repetition.
TEST(ComicPlayedForm, EmptyTracksRepeatOnlyTheirLength) {
  struct Case {
    std::int16_t speed;
    std::uint16_t duration;
    std::uint16_t length;
    int played_duration;
  };
  const Case cases[] = {
      {256, 100, 128, 12800},  // 128 repetitions
      {256, 400, 10, 1200},
      {1, 1, 128, 12800},      // a slow speed still reaches the target
      {0, 400, 10, 0},
      {256, 0, 10, 0},
      {256, 400, 0, 400},      // no target: one repetition
      {-256, 400, 10, 65136},  // a negative speed covers the target at once
  };
  for (const Case& c : cases) {
    auto t = MakeTemplate("1", 1);
    t.Duration = c.duration;
    auto e = DrivingExtension(c.length);
    e.Speed = c.speed;
    int result = -9;
    const auto played = Played(WithExtension(t, e), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(played.Duration, c.played_duration) << c.speed << " " << c.duration << " " << c.length;
  }
}

}  // namespace
