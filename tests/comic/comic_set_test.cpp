// GetComic: the two-call protocol, the comic set's layout and sizes for either pointer width, played
// forms in the set, and counts beyond their arrays cut in entries, copies and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "comic/comic_set.h"
#include "comic_fixtures.h"
#include "platform/layout.h"

namespace {

using comic_test::MakeTemplate;

// A pointer-aligned buffer of `bytes` bytes, filled with `fill`.
struct Buffer {
  explicit Buffer(std::size_t bytes, std::uint8_t fill = 0xCD) : words((bytes + 7) / 8), size(bytes) {
    std::memset(words.data(), fill, words.size() * 8);
  }
  std::uint8_t* at(std::size_t offset) { return reinterpret_cast<std::uint8_t*>(words.data()) + offset; }
  std::vector<std::uint64_t> words;
  std::size_t size;
};

const ComicSet& SetOf(Buffer& b) { return *reinterpret_cast<const ComicSet*>(b.at(0)); }

// How far the set aligns its track entries and runs of sequence entries: to 8 bytes with
// 64-bit pointers, not at all with 32-bit ones.
constexpr std::size_t kPointer = sizeof(void*);
constexpr std::size_t kEntryAlign = kPointer == 4 ? 1 : 8;
static_assert(alignof(ComicSetTrack) == kEntryAlign && alignof(ComicSetSequence) == kEntryAlign);

// Where the parts of a set lie, walked by the layout rules: every track entry and every
// run of sequence entries at the next multiple of kEntryAlign, keys and frame bytes
// directly behind their entries.
struct Walk {
  std::size_t at;
  explicit constexpr Walk(int templates)
      : at(sizeof(ComicSet) + std::size_t(templates) * (sizeof(ComicSetTemplate) + sizeof(ComicSetStamp))) {}
  // A track entry with its keys; returns where the entry starts.
  constexpr std::size_t Track(int keys) {
    const std::size_t entry = raruz::RoundUpTo(at, kEntryAlign);
    at = entry + sizeof(ComicSetTrack) + std::size_t(keys) * sizeof(ComicKey);
    return entry;
  }
  // A run of sequence entries, then `frames` bytes; returns where the run starts.
  constexpr std::size_t Sequences(int count, int frames) {
    const std::size_t run = raruz::RoundUpTo(at, kEntryAlign);
    at = run + std::size_t(count) * sizeof(ComicSetSequence) + std::size_t(frames);
    return run;
  }
};
constexpr std::size_t kStampsOf1 = sizeof(ComicSet) + sizeof(ComicSetTemplate);

// One template without keys and one sequence of one frame.
constexpr std::size_t kNoKeys = [] {
  Walk w(1);
  w.Sequences(1, 1);
  return w.at;
}();
static_assert(kPointer != 4 || kNoKeys == 77);
static_assert(kPointer != 8 || kNoKeys == 121);

// The same with 3 keys in track 0 and 2 in track 2.
struct TwoTracks {
  std::size_t track0, track2, sequences, size;
};
constexpr TwoTracks kTwoTracks = [] {
  Walk w(1);
  TwoTracks t{};
  t.track0 = w.Track(3);
  t.track2 = w.Track(2);
  t.sequences = w.Sequences(1, 1);
  t.size = w.at;
  return t;
}();
static_assert(kPointer != 4 || kTwoTracks.size == 193);
static_assert(kPointer != 8 || kTwoTracks.size == 257);

TEST(ComicSetQuery, EmptyStoreGivesNothing) {
  CJXDOMemComic store;
  Buffer buf(64);
  unsigned long needed = 123;
  EXPECT_EQ(store.GetComic(buf.at(0), 64, &needed), nullptr);
  EXPECT_EQ(needed, 0u);
}

TEST(ComicSetQuery, TemplateWithoutKeys) {
  CJXDOMemComic store;
  auto t = MakeTemplate("7ab", 1);
  t.Stamp.StampImageID = -3;
  t.Stamp.SubImageCount = 6;
  t.Stamp.GridDim1 = 2;
  t.Stamp.GridDim2 = 3;
  t.Stamp.StampReserved = 11;
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  unsigned long needed = 0;
  EXPECT_EQ(store.GetComic(nullptr, 0, &needed), nullptr);
  ASSERT_EQ(needed, kNoKeys);

  Buffer buf(needed);
  ASSERT_EQ(store.GetComic(buf.at(0), needed, nullptr), buf.at(0));
  const ComicSet& set = SetOf(buf);
  EXPECT_EQ(set.TemplateCount, 1);
  EXPECT_EQ(set.TemplateCount2, 1);
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(set.Templates), buf.at(sizeof(ComicSet)));
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(set.Stamps), buf.at(kStampsOf1));
  const ComicSetTemplate& entry = set.Templates[0];
  EXPECT_STREQ(entry.Name, "7ab");
  EXPECT_EQ(entry.HeadParam1, 0x01020304u);
  EXPECT_EQ(entry.Index, 0);
  EXPECT_EQ(entry.Duration, 400);
  EXPECT_EQ(entry.HeadParam3, 7);
  EXPECT_EQ(entry.HeadParam4, 9);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(entry.Tracks[k], nullptr) << k;
  const ComicSetStamp& stamp = set.Stamps[0];
  EXPECT_EQ(stamp.StampImageID, -3);
  EXPECT_EQ(stamp.SubImageCount, 6);
  EXPECT_EQ(stamp.GridDim1, 2);
  EXPECT_EQ(stamp.GridDim2, 3);
  EXPECT_EQ(stamp.StampReserved, 11);
  EXPECT_EQ(stamp.SequenceCount, 1);
  const std::size_t sequences = kNoKeys - 1 - sizeof(ComicSetSequence);
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(stamp.Sequences), buf.at(sequences));
  EXPECT_EQ(stamp.Sequences[0].Length, 1);
  ASSERT_EQ(stamp.Sequences[0].Frames, buf.at(kNoKeys - 1));
  EXPECT_EQ(stamp.Sequences[0].Frames[0], 2);
}

TEST(ComicSetQuery, TracksFollowStampsWithTheirKeys) {
  CJXDOMemComic store;
  auto t = MakeTemplate("1", 1, {3, 0, 2});
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  ASSERT_EQ(needed, kTwoTracks.size);
  Buffer buf(needed);
  ASSERT_NE(store.GetComic(buf.at(0), needed, &needed), nullptr);
  const ComicSetTemplate& entry = SetOf(buf).Templates[0];
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(entry.Tracks[0]), buf.at(kTwoTracks.track0));
  EXPECT_EQ(entry.Tracks[1], nullptr);
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(entry.Tracks[2]), buf.at(kTwoTracks.track2));
  EXPECT_EQ(entry.Tracks[3], nullptr);
  EXPECT_EQ(entry.Tracks[0]->KeyCount, 3);
  const std::size_t keys0 = kTwoTracks.track0 + sizeof(ComicSetTrack);
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(entry.Tracks[0]->Keys), buf.at(keys0));
  EXPECT_EQ(std::memcmp(entry.Tracks[0]->Keys, t.Tracks[0].Keys, 3 * sizeof(ComicKey)), 0);
  EXPECT_EQ(entry.Tracks[2]->KeyCount, 2);
  EXPECT_EQ(std::memcmp(entry.Tracks[2]->Keys, t.Tracks[2].Keys, 2 * sizeof(ComicKey)), 0);
  for (std::size_t k = keys0 + 3 * sizeof(ComicKey); k < kTwoTracks.track2; ++k) {
    EXPECT_EQ(*buf.at(k), 0) << k;  // padding
  }
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(SetOf(buf).Stamps[0].Sequences), buf.at(kTwoTracks.sequences));
}

TEST(ComicSetQuery, SmallOrMissingBufferIsLeftAlone) {
  CJXDOMemComic store;
  auto t = MakeTemplate("1", 1, {3, 0, 2});
  ASSERT_EQ(store.AddExTemplate(&t), 0);
  const std::size_t small = kTwoTracks.size - 1;
  Buffer buf(small);
  unsigned long needed = 0;
  EXPECT_EQ(store.GetComic(buf.at(0), static_cast<unsigned long>(small), &needed), nullptr);
  EXPECT_EQ(needed, kTwoTracks.size);
  for (std::size_t k = 0; k < small; ++k) ASSERT_EQ(*buf.at(k), 0xCD) << k;
  needed = 0;
  EXPECT_EQ(store.GetComic(nullptr, 1000, &needed), nullptr);
  EXPECT_EQ(needed, kTwoTracks.size);
}

TEST(ComicSetQuery, SetHoldsPlayedFormsInIndexOrder) {
  CJXDOMemComic store;
  auto plain = MakeTemplate("10", 1, {1});
  auto driven = comic_test::WithExtension(MakeTemplate("20", 2, {21, 2}), comic_test::DrivingExtension(10));
  ASSERT_EQ(store.AddExTemplate(&plain), 0);
  ASSERT_EQ(store.AddExTemplate(&driven), 0);
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  Buffer buf(needed);
  ASSERT_NE(store.GetComic(buf.at(0), needed, nullptr), nullptr);
  // Template by template: the plain one's track and sequence, then the driven one's
  // (63 and 6 keys, one sequence of 10 frames).
  Walk w(2);
  const std::size_t plain_track = w.Track(1), plain_sequences = w.Sequences(1, 1);
  const std::size_t driven_track0 = w.Track(63), driven_track1 = w.Track(6);
  const std::size_t driven_sequences = w.Sequences(1, 10);
  ASSERT_EQ(needed, w.at);
  EXPECT_EQ(needed, kPointer == 8 ? 1690u : 1575u);  // 12 + 2 × 56 + 28 + 9 + 1268 + 128 + 18
  const ComicSet& set = SetOf(buf);
  ASSERT_EQ(set.TemplateCount, 2);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Templates[0].Tracks[0]), buf.at(plain_track));
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Stamps[0].Sequences), buf.at(plain_sequences));
  EXPECT_EQ(set.Stamps[0].Sequences[0].Frames, buf.at(plain_sequences + sizeof(ComicSetSequence)));
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Templates[1].Tracks[0]), buf.at(driven_track0));
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Templates[1].Tracks[1]), buf.at(driven_track1));
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Stamps[1].Sequences), buf.at(driven_sequences));
  EXPECT_EQ(set.Templates[0].Index, 0);
  EXPECT_EQ(set.Templates[1].Index, 1);
  EXPECT_STREQ(set.Templates[1].Name, "20");
  EXPECT_EQ(set.Templates[1].Duration, 1200);
  EXPECT_EQ(set.Templates[1].Tracks[0]->KeyCount, 63);
  EXPECT_EQ(set.Templates[1].Tracks[0]->Keys[42].Time, 800);
  const ComicSetStamp& stamp = set.Stamps[1];
  EXPECT_EQ(stamp.StampImageID, 12);
  EXPECT_EQ(stamp.SubImageCount, 4);
  ASSERT_EQ(stamp.Sequences[0].Length, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(stamp.Sequences[0].Frames[k], k);
  // Every pointer entry is aligned as far as its type asks for the host's reads.
  for (const auto& entry : {set.Templates[0], set.Templates[1]}) {
    for (int k = 0; k < 4; ++k) {
      if (entry.Tracks[k] != nullptr) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entry.Tracks[k]) % alignof(ComicSetTrack), 0u);
      }
    }
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(stamp.Sequences) % alignof(ComicSetSequence), 0u);
}

// The set read as bytes, the way a host of either build reads it: every field through
// memcpy at its offset, every pointer as an offset into the buffer.
struct SetBytes {
  Buffer& buf;
  template <class T>
  T At(std::size_t offset) const {
    T value;
    std::memcpy(&value, buf.at(offset), sizeof value);
    return value;
  }
  std::size_t PointerAt(std::size_t offset) const {
    const auto* p = At<const std::uint8_t*>(offset);
    return p == nullptr ? 0 : static_cast<std::size_t>(p - buf.at(0));
  }
};

// Four templates whose frame bytes (1, 2, 3 and 6 of them) end at every remainder: with
// 32-bit pointers nothing is padded, so the size is the formula and each part follows
// the last; with 64-bit pointers each track and run of sequence entries starts at a
// multiple of 8. Both are checked byte for byte through unaligned reads.
TEST(ComicSetQuery, LayoutByteForByteBehindOddFrameBytes) {
  CJXDOMemComic store;
  struct Shape {
    std::initializer_list<int> keys;
    std::vector<int> lengths;
  };
  const Shape shapes[] = {{{1}, {1}}, {{0, 2}, {2}}, {{}, {3}}, {{3, 0, 0, 1}, {1, 0, 5}}};
  std::size_t formula = 12 + 56 * 4;
  for (int i = 0; i < 4; ++i) {
    auto t = MakeTemplate("9", static_cast<std::uint32_t>(i), shapes[i].keys);
    t.Stamp.SequenceCount = static_cast<std::uint16_t>(shapes[i].lengths.size());
    for (std::size_t q = 0; q < shapes[i].lengths.size(); ++q) {
      t.Stamp.Sequences[q].Length = static_cast<std::uint16_t>(shapes[i].lengths[q]);
      for (int f = 0; f < shapes[i].lengths[q]; ++f)
        t.Stamp.Sequences[q].Frames[f] = static_cast<std::uint8_t>(10 * i + f);
      formula += 8 + static_cast<std::size_t>(shapes[i].lengths[q]);
    }
    for (int keys : shapes[i].keys) formula += keys == 0 ? 0 : 8 + 20 * static_cast<std::size_t>(keys);
    ASSERT_EQ(store.AddExTemplate(&t), 0);
  }
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  if (kPointer == 4) EXPECT_EQ(needed, formula);
  else EXPECT_GT(needed, formula);

  // Offset 1 of an aligned buffer: the set may start anywhere.
  Buffer raw(needed + 1);
  ASSERT_NE(store.GetComic(raw.at(1), needed, nullptr), nullptr);
  Buffer& buf = raw;
  const SetBytes bytes{buf};
  const std::size_t base = 1;
  const std::size_t p = kPointer;
  const std::size_t stamps_field = raruz::RoundUpTo(4, p);
  ASSERT_EQ(bytes.At<std::uint16_t>(base + 0), 4);
  ASSERT_EQ(bytes.At<std::uint16_t>(base + 2), 4);
  const std::size_t templates = base + stamps_field + 2 * p;
  const std::size_t template_size = 24 + 4 * p;
  const std::size_t stamp_size = raruz::RoundUpTo(12, p) + p;
  const std::size_t stamps = templates + 4 * template_size;
  ASSERT_EQ(bytes.PointerAt(base + stamps_field), stamps);
  ASSERT_EQ(bytes.PointerAt(base + stamps_field + p), templates);

  const std::size_t align = kPointer == 4 ? 1 : 8;
  // Alignment counts from the buffer's start.
  auto next = [&](std::size_t at) { return base + raruz::RoundUpTo(at - base, align); };
  std::size_t at = stamps + 4 * stamp_size;
  for (int i = 0; i < 4; ++i) {
    const std::size_t entry = templates + std::size_t(i) * template_size;
    EXPECT_EQ(bytes.At<std::uint16_t>(entry + 16), i);
    int track = 0;
    for (int keys : shapes[i].keys) {
      const std::size_t field = entry + 24 + std::size_t(track) * p;
      if (keys == 0) {
        EXPECT_EQ(bytes.At<const void*>(field), nullptr) << i << " " << track;
      } else {
        at = next(at);
        ASSERT_EQ(bytes.PointerAt(field), at) << i << " " << track;
        ASSERT_EQ(bytes.PointerAt(at), at + 2 * p) << i << " " << track;
        EXPECT_EQ(bytes.At<std::uint16_t>(at + p), keys);
        EXPECT_EQ(bytes.At<std::uint16_t>(at + 2 * p + 20 * std::size_t(keys - 1) + 12), 100 + keys - 1);
        at += 2 * p + 20 * std::size_t(keys);
      }
      ++track;
    }
    const std::size_t stamp = stamps + std::size_t(i) * stamp_size;
    const auto count = shapes[i].lengths.size();
    EXPECT_EQ(bytes.At<std::uint16_t>(stamp + 8), count);
    at = next(at);
    ASSERT_EQ(bytes.PointerAt(stamp + raruz::RoundUpTo(12, p)), at) << i;
    std::size_t frames = at + count * 2 * p;
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t sequence = at + q * 2 * p;
      EXPECT_EQ(bytes.At<std::uint16_t>(sequence), shapes[i].lengths[q]);
      ASSERT_EQ(bytes.PointerAt(sequence + p), frames) << i << " " << q;
      for (int f = 0; f < shapes[i].lengths[q]; ++f) EXPECT_EQ(bytes.At<std::uint8_t>(frames + f), 10 * i + f);
      frames += static_cast<std::size_t>(shapes[i].lengths[q]);
    }
    at = frames;
  }
  EXPECT_EQ(at, base + needed);
}

// Only a track without keys has a null pointer. Sequence entries and frame bytes are
// pointed at where they start, also when there are none: an empty sequence's frames
// are where the next sequence's begin, an empty run of entries is where it would be.
TEST(ComicSetQuery, EmptySequencesPointWhereTheyStart) {
  CJXDOMemComic store;
  auto none = MakeTemplate("1", 1);
  none.Stamp.SequenceCount = 0;
  auto empty = MakeTemplate("2", 2);
  empty.Stamp.SequenceCount = 2;
  empty.Stamp.Sequences[0].Length = 0;
  empty.Stamp.Sequences[1].Length = 2;
  ASSERT_EQ(store.AddExTemplate(&none), 0);
  ASSERT_EQ(store.AddExTemplate(&empty), 0);
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  // No entries for the first; two entries and frames 0 + 2 for the second.
  Walk w(2);
  const std::size_t first = w.Sequences(0, 0), second = w.Sequences(2, 2);
  ASSERT_EQ(first, second);
  ASSERT_EQ(needed, w.at);
  Buffer buf(needed);
  ASSERT_NE(store.GetComic(buf.at(0), needed, nullptr), nullptr);
  const ComicSet& set = SetOf(buf);
  EXPECT_EQ(set.Stamps[0].SequenceCount, 0);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(set.Stamps[0].Sequences), buf.at(first));
  ComicSetSequence* sequences = set.Stamps[1].Sequences;
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(sequences), buf.at(second));
  const std::size_t frames = second + 2 * sizeof(ComicSetSequence);
  EXPECT_EQ(sequences[0].Length, 0);
  EXPECT_EQ(sequences[0].Frames, buf.at(frames));
  EXPECT_EQ(sequences[1].Length, 2);
  EXPECT_EQ(sequences[1].Frames, buf.at(frames));
}

// Counts beyond 64 keys, 16 sequences and 128 frames stand for the arrays: the set
// carries the cut counts, copies only what exists and is sized for it.
TEST(ComicSetQuery, OversizedCountsAreCutToTheirArrays) {
  CJXDOMemComic store;
  _JXDOMemComicTemplateExTbU record{};
  record.Tracks[0].KeyCount = 500;
  for (int k = 0; k < 64; ++k) record.Tracks[0].Keys[k].Time = static_cast<std::uint16_t>(k);
  record.Stamp.SequenceCount = 100;
  for (auto& sequence : record.Stamp.Sequences) {
    sequence.Length = 1000;
    std::memset(sequence.Frames, 3, sizeof sequence.Frames);
  }
  ASSERT_EQ(store.AddExTbTemplate(&record), 0);
  unsigned long needed = 0;
  store.GetComic(nullptr, 0, &needed);
  Walk w(1);
  w.Track(64);
  w.Sequences(16, 16 * 128);
  ASSERT_EQ(needed, w.at);
  Buffer buf(needed, 0);
  ASSERT_NE(store.GetComic(buf.at(0), needed, nullptr), nullptr);
  const ComicSet& set = SetOf(buf);
  EXPECT_EQ(set.Templates[0].Tracks[0]->KeyCount, 64);
  EXPECT_EQ(set.Templates[0].Tracks[0]->Keys[63].Time, 63);
  EXPECT_EQ(set.Stamps[0].SequenceCount, 16);
  EXPECT_EQ(set.Stamps[0].Sequences[15].Length, 128);
  EXPECT_EQ(set.Stamps[0].Sequences[15].Frames + 128, buf.at(needed));
  EXPECT_EQ(set.Stamps[0].Sequences[15].Frames[127], 3);
}

TEST(ComicSetQuery, FailingTemplateGivesNothing) {
  CJXDOMemComic store(1);
  std::vector<char> blob(4 + CJXDOMemComic::kRecordSize, 0);
  const std::int32_t count = 2;  // one record more than the block holds
  std::memcpy(blob.data(), &count, 4);
  ASSERT_EQ(store.Import(blob.data(), static_cast<unsigned long>(blob.size())), 1);
  unsigned long needed = 77;
  Buffer buf(4096);
  EXPECT_EQ(store.GetComic(buf.at(0), 4096, &needed), nullptr);
  EXPECT_EQ(needed, 77u);
}

// The size query counts the played forms without playing their keys; the fill lays out
// the played forms themselves. Both must give the same size for every way an extension
// plays a template, or a host's buffer would be too small (or the fill refused).
struct ShapeCase {
  const char* what;
  _JXDOMemComicTemplateEx t;
};

_JXDOMemComicTemplateEx Driven(std::initializer_list<int> keys, _JXDOMemComicExtInfo e) {
  return comic_test::WithExtension(MakeTemplate("9", 9, keys), e);
}

std::vector<ShapeCase> ShapeCases() {
  std::vector<ShapeCase> cases;
  cases.push_back({"plain", MakeTemplate("1", 1, {3, 0, 2})});
  cases.push_back({"identity extension", Driven({5, 1}, comic_test::IdentityExtension())});
  cases.push_back({"driving, repeated", Driven({21, 2}, comic_test::DrivingExtension(10))});
  cases.push_back({"driving, one key a track", Driven({1, 1, 1, 1}, comic_test::DrivingExtension(128))});
  cases.push_back({"driving, no keys", Driven({}, comic_test::DrivingExtension(20))});
  cases.push_back({"driving, 64 keys", Driven({64}, comic_test::DrivingExtension(30))});
  cases.push_back({"driven length 0", Driven({4}, comic_test::DrivingExtension(0))});
  cases.push_back({"driven past 128 frames", Driven({4}, comic_test::DrivingExtension(120, 700))});
  cases.push_back({"rate 0", Driven({4}, comic_test::DrivingExtension(20, 0))});
  auto slow = comic_test::DrivingExtension(40);
  slow.Speed = 64;
  cases.push_back({"slow", Driven({7, 3}, slow)});
  auto stopped = comic_test::DrivingExtension(40);
  stopped.Speed = 0;
  cases.push_back({"speed 0", Driven({2}, stopped)});
  auto backwards = comic_test::DrivingExtension(40);
  backwards.Speed = -256;
  cases.push_back({"negative speed", Driven({2}, backwards)});
  auto no_sequences = Driven({2}, comic_test::DrivingExtension(12));
  no_sequences.Stamp.SequenceCount = 0;
  cases.push_back({"driving a stamp without sequences", no_sequences});
  auto many = Driven({2}, comic_test::DrivingExtension(12));
  many.Stamp.SequenceCount = 40;
  for (auto& sequence : many.Stamp.Sequences) sequence.Length = 300;
  many.Tracks[1].KeyCount = 90;
  cases.push_back({"oversized counts", many});
  return cases;
}

TEST(ComicSetQuery, SizeQueryAgreesWithTheFilledSet) {
  for (const ShapeCase& c : ShapeCases()) {
    SCOPED_TRACE(c.what);
    CJXDOMemComic store;
    _JXDOMemComicTemplateEx t = c.t;
    ASSERT_EQ(store.AddExTemplate(&t), 0);
    ASSERT_EQ(store.AddExTemplate(&t), 0);
    unsigned long asked = 0;
    EXPECT_EQ(store.GetComic(nullptr, 0, &asked), nullptr);
    // The fill measures its played forms again; a buffer of the asked size must take it.
    Buffer buf(asked + 64);
    unsigned long filled = 0;
    ASSERT_NE(store.GetComic(buf.at(0), asked, &filled), nullptr);
    EXPECT_EQ(filled, asked);
    // The played form's own counts, as the host reads them one by one.
    const _JXDOMemComicTemplate played = comic_test::Played(c.t);
    const ComicSet& set = SetOf(buf);
    for (int k = 0; k < 4; ++k) {
      const int keys = std::min<int>(played.Tracks[k].KeyCount, 64);
      const ComicSetTrack* track = set.Templates[1].Tracks[k];
      EXPECT_EQ(track == nullptr ? 0 : track->KeyCount, keys) << "track " << k;
    }
    const ComicSetStamp& stamp = set.Stamps[1];
    ASSERT_EQ(stamp.SequenceCount, std::min<int>(played.Stamp.SequenceCount, 16));
    for (int s = 0; s < stamp.SequenceCount; ++s)
      EXPECT_EQ(stamp.Sequences[s].Length, std::min<int>(played.Stamp.Sequences[s].Length, 128));
    // The last frame byte ends the set.
    EXPECT_EQ(buf.at(asked), stamp.SequenceCount == 0
                                 ? reinterpret_cast<std::uint8_t*>(stamp.Sequences)
                                 : stamp.Sequences[stamp.SequenceCount - 1].Frames +
                                       stamp.Sequences[stamp.SequenceCount - 1].Length);
  }
}

}  // namespace
