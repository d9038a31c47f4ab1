// The float key track: inserting, deleting, editing, finding, selecting and sorting,
// with the list invariants checked after each change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "key_track_checks.h"
#include "store_probes.h"
#include "stores/key_sort_scratch.h"

namespace {

_JXDOMEMFloatKeyEdit Edit(std::uint32_t pos, float value = 0, std::uint32_t mask = 0xFF) {
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = mask;
  e.SampleID = pos;
  e.Value1 = value;
  return e;
}

// Inserts a key at its ordered place, as a host does.
int InsertAt(CJXDOMemKey& track, std::uint32_t pos, float value = 0) {
  const int slot = track.InsertKey(track.FindKey(pos, 4));
  EXPECT_GE(slot, 0);
  auto e = Edit(pos, value);
  EXPECT_EQ(track.SetKey(slot, &e), 0);
  return slot;
}

int Append(CJXDOMemKey& track, std::uint32_t pos, float value = 0) {
  const int slot = track.InsertKey(-1);
  auto e = Edit(pos, value);
  EXPECT_EQ(track.SetKey(slot, &e), 0);
  return slot;
}

TEST(KeyTrack, DefaultStoreIsEmpty) {
  CJXDOMemKey track;
  EXPECT_EQ(track.GetKeyTotal(), 2048u);
  EXPECT_EQ(track.GetTotalSize(), 0u);
  EXPECT_EQ(track.GetPosTotal(), 0u);
  for (unsigned long flags : {0ul, 1ul, 2ul, 4ul, 5ul, 8ul, 15ul}) {
    EXPECT_EQ(track.FindKey(0, flags), -1);
    EXPECT_EQ(track.FindKey(1234, flags), -1);
  }
  EXPECT_EQ(track.FindKeyBySortedIndex(0), -1);
  EXPECT_EQ(track.m_nFree, 0);
  EXPECT_KEY_TRACK_VALID(track);
}

TEST(KeyTrack, AppendingTakesSlotsInOrderAndGrowsWhenTheLastIsTaken) {
  CJXDOMemKey track;
  EXPECT_EQ(track.InsertKey(-1), 0);
  EXPECT_EQ(track.InsertKey(-1), 1);
  EXPECT_EQ(track.InsertKey(-1), 2);
  for (int expected = 3; expected < 2047; ++expected) ASSERT_EQ(track.InsertKey(-1), expected);
  EXPECT_EQ(track.GetKeyTotal(), 2048u);
  EXPECT_EQ(track.InsertKey(-1), 2047);
  EXPECT_EQ(track.GetKeyTotal(), 3072u);
  EXPECT_EQ(track.m_nMaxCount, 3072u);
  EXPECT_EQ(track.m_dwBufferSize, 3072u * 52);
  EXPECT_EQ(track.m_nFree, 2048);
  EXPECT_EQ(track.GetTotalSize(), 2048u);
  EXPECT_KEY_TRACK_VALID(track);
}

TEST(KeyTrack, InsertRefusesSlotsThatAreNoKeys) {
  CJXDOMemKey track;
  EXPECT_EQ(track.InsertKey(2048), -2);
  EXPECT_EQ(track.InsertKey(5), -2);  // slot 5 is free
  EXPECT_EQ(track.GetTotalSize(), 0u);
  EXPECT_EQ(track.m_nFree, 0);
  EXPECT_KEY_TRACK_VALID(track);
}

// Keys at 10, 20, 20, 30 in slots a, b, c, d of the list, taken out of slot order.
class FourKeys : public ::testing::Test {
 public:
  void SetUp() override {
    d = InsertAt(track, 30);
    b = InsertAt(track, 20);
    a = InsertAt(track, 10);
    c = InsertAt(track, 20);
    ASSERT_EQ(d, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(a, 2);
    ASSERT_EQ(c, 3);
    ASSERT_KEY_TRACK_VALID();
  }
  void ASSERT_KEY_TRACK_VALID() { ASSERT_EQ(KeyTrackProblem(track), ""); }
  CJXDOMemKey track;
  int a = 0, b = 0, c = 0, d = 0;
};

TEST_F(FourKeys, FindKeyRules) {
  struct Case {
    unsigned long pos, flags;
    int FourKeys::*expected;  // null: -1
  };
  const Case cases[] = {
      {20, 1, &FourKeys::b}, {20, 2, &FourKeys::c}, {20, 4, &FourKeys::d}, {20, 8, &FourKeys::a},
      {25, 4, &FourKeys::d}, {25, 8, &FourKeys::c}, {25, 1, nullptr},      {25, 5, &FourKeys::d},
      {35, 4, nullptr},      {35, 8, &FourKeys::d}, {5, 8, nullptr},       {5, 4, &FourKeys::a},
      {20, 3, &FourKeys::b}, {0, 5, &FourKeys::a},  {30, 4, nullptr},      {30, 2, &FourKeys::d},
      {20, 0, nullptr},      {10, 8, nullptr},      {20, 6, &FourKeys::c}, {30, 9, &FourKeys::d},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(track.FindKey(k.pos, k.flags), k.expected ? this->*k.expected : -1)
        << "FindKey(" << k.pos << ", " << k.flags << ")";
  }
}

TEST_F(FourKeys, CountsAndSortedIndexes) {
  EXPECT_EQ(track.GetTotalSize(), 4u);
  EXPECT_EQ(track.GetPosTotal(), 3u);
  EXPECT_EQ(track.GetIndexBySampleID(20), 1);
  EXPECT_EQ(track.GetIndexBySampleID(25), -1);
  EXPECT_EQ(track.GetIndexBySampleID(30), 3);
  EXPECT_EQ(track.GetIndexBySampleID(99), -1);
  EXPECT_EQ(track.GetIndexBynID(c), 2);
  EXPECT_EQ(track.GetIndexBynID(a), 0);
  EXPECT_EQ(track.GetIndexBynID(7), -1);  // a free slot
  EXPECT_EQ(track.FindKeyBySortedIndex(0), a);
  EXPECT_EQ(track.FindKeyBySortedIndex(3), d);
  EXPECT_EQ(track.FindKeyBySortedIndex(4), -1);
  EXPECT_EQ(track.FindKeyBySortedIndex(-1), -1);

  _JXDOMEMFloatKeyEdit e{};
  EXPECT_EQ(track.GetKeyBySortedIndex(2, &e), 0);
  EXPECT_EQ(e.SampleID, 20u);
  EXPECT_EQ(e.Next, d);
  EXPECT_EQ(track.GetKeyBySortedIndex(4, &e), -2);
  EXPECT_EQ(track.GetKeyBySortedIndex(0, nullptr), -2);
  auto change = Edit(21, 7.5f);
  EXPECT_EQ(track.SetKeyBySortedIndex(2, &change), 0);
  EXPECT_EQ(SlotOf(track, c).SampleID, 21u);
  EXPECT_EQ(SlotOf(track, c).Value1, 7.5f);
  EXPECT_EQ(track.SetKeyBySortedIndex(9, &change), -2);
}

TEST_F(FourKeys, DeleteReturnsTheSlotToTheFreeListHead) {
  EXPECT_EQ(track.DeleteKey(b), 0);
  ASSERT_KEY_TRACK_VALID();
  EXPECT_EQ(track.GetTotalSize(), 3u);
  EXPECT_EQ(track.FindKey(20, 1), c);
  EXPECT_EQ(track.DeleteKey(b), -1);   // free now
  EXPECT_EQ(track.DeleteKey(-1), -2);
  EXPECT_EQ(track.DeleteKey(2048), -2);

  const int reused = track.InsertKey(track.FindKey(20, 4));
  EXPECT_EQ(reused, b);
  EXPECT_EQ(SlotOf(track, b).SampleID, 20u);  // kept until SetKey sets it
  EXPECT_EQ(SlotOf(track, b).Value1, 0.0f);
  ASSERT_KEY_TRACK_VALID();

  EXPECT_EQ(track.DeleteKey(a), 0);  // the head
  EXPECT_EQ(track.m_nHead, c);
  EXPECT_EQ(track.DeleteKey(d), 0);  // the last key
  ASSERT_KEY_TRACK_VALID();
  EXPECT_EQ(track.GetTotalSize(), 2u);
}

TEST_F(FourKeys, InsertInFrontOfAKeyLinksBothSides) {
  const int slot = track.InsertKey(c);
  auto e = Edit(20);
  ASSERT_EQ(track.SetKey(slot, &e), 0);
  EXPECT_EQ(SlotOf(track, b).Next, slot);
  EXPECT_EQ(SlotOf(track, slot).Next, c);
  const int head = track.InsertKey(a);
  EXPECT_EQ(track.m_nHead, head);
  EXPECT_EQ(SlotOf(track, head).Next, a);
  ASSERT_KEY_TRACK_VALID();
  EXPECT_EQ(track.GetTotalSize(), 6u);
}

TEST_F(FourKeys, SelectionIsHalfOpen) {
  EXPECT_EQ(track.Select(10, 20), 0);
  EXPECT_EQ(track.IsKeySelection(a), 1);
  EXPECT_EQ(track.IsKeySelection(b), 0);
  EXPECT_EQ(track.IsKeySelection(9), -1);  // free slot
  EXPECT_EQ(track.IsKeySelection(2048), -2);
  EXPECT_EQ(track.IsKeySelection(-1), 0);  // reads slot 0, the key at 30
}

TEST(KeyTrack, NegativeSlotReadsSlotZero) {
  CJXDOMemKey track;
  Append(track, 77, 1.25f);
  _JXDOMEMFloatKeyEdit e{};
  EXPECT_EQ(track.GetKey(-3, &e), 0);
  EXPECT_EQ(e.SampleID, 77u);
  EXPECT_EQ(track.NextKey(-3), -1);
  track.Select(0, 100);
  EXPECT_EQ(track.IsKeySelection(-3), 1);
  EXPECT_EQ(track.SetKey(-1, &e), -2);
}

TEST(KeyTrack, GetKeyReportsTheFullMaskAlsoForFreeSlots) {
  CJXDOMemKey track;
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 3;
  EXPECT_EQ(track.GetKey(10, &e), 0);
  EXPECT_EQ(e.Mask, 0xFFu);
  EXPECT_EQ(e.Used, 0);
  EXPECT_EQ(e.Next, 11);
  EXPECT_EQ(track.GetKey(2048, &e), -2);
  EXPECT_EQ(track.GetKey(0, nullptr), -2);
  EXPECT_EQ(track.NextKey(10), 11);  // the next free slot
  EXPECT_EQ(track.NextKey(2048), -1);
}

// Which fields SetKey takes for a mask: the test values overlap from Value5 on.
TEST(KeyTrack, SetKeyTakesTheFieldsTheMaskSelects) {
  struct Case {
    std::uint32_t mask;
    const char* taken;  // one letter per field Value1..Value8, Param1, Param2: x taken
  };
  const Case cases[] = {
      {0x00, "----------"}, {0x01, "x---------"}, {0x02, "-x--x-----"}, {0x04, "--x--x--x-"},
      {0x08, "---xx-x--x"}, {0x10, "-----x-x--"}, {0x20, "------x-x-"}, {0x40, "-------xxx"},
      {0x80, "---------x"}, {0xFF, "xxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    CJXDOMemKey track;
    const int slot = Append(track, 1);
    _JXDOMEMFloatKeyEdit e{c.mask, 42, 0, 99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(track.SetKey(slot, &e), 0);
    const auto rec = SlotOf(track, slot);
    EXPECT_EQ(rec.SampleID, 42u);
    EXPECT_EQ(rec.Used, 1);
    EXPECT_EQ(rec.Next, -1);
    const float values[] = {rec.Value1, rec.Value2, rec.Value3, rec.Value4, rec.Value5,
                            rec.Value6, rec.Value7, rec.Value8, float(rec.Param1), float(rec.Param2)};
    for (int f = 0; f < 10; ++f) {
      EXPECT_EQ(values[f], c.taken[f] == 'x' ? float(f + 1) : 0.0f)
          << "mask " << c.mask << " field " << f;
    }
  }
}

TEST(KeyTrack, ReservedEntryPointsChangeNothing) {
  CJXDOMemKey track;
  Append(track, 5);
  CJXDOMemKey other;
  auto e = Edit(9);
  const CJXDOMemKey before(track);
  EXPECT_EQ(track.Edit(&e), 0);
  EXPECT_EQ(track.Delete(0), 0);
  EXPECT_EQ(track.Copy(&other), 0);
  EXPECT_EQ(track.Paste(&other, 0), 0);
  EXPECT_EQ(std::memcmp(track.m_pBuffer, before.m_pBuffer, before.m_dwBufferSize), 0);
  EXPECT_EQ(track.GetTotalSize(), 1u);
}

TEST(KeyTrack, ExpandMemory) {
  CJXDOMemKey track(4);
  EXPECT_EQ(track.ExpandMemory(0), 1);
  EXPECT_EQ(track.ExpandMemory(-3), 1);
  EXPECT_EQ(track.GetKeyTotal(), 4u);
  Append(track, 1);
  EXPECT_EQ(track.ExpandMemory(2), 1);
  EXPECT_EQ(track.GetKeyTotal(), 6u);
  EXPECT_EQ(track.m_nFree, 4);          // new slots in front of the old free list
  EXPECT_EQ(SlotOf(track, 5).Next, 1);  // ...which they end in
  EXPECT_EQ(track.m_nMaxCount, 6u);
  EXPECT_KEY_TRACK_VALID(track);
  // A block beyond 32-bit sizes is refused and changes nothing.
  EXPECT_EQ(track.ExpandMemory(std::numeric_limits<int>::max()), 0);
  EXPECT_EQ(track.GetKeyTotal(), 6u);
  EXPECT_KEY_TRACK_VALID(track);
}

TEST(KeyTrack, ExpandMemoryChainsSlotsLeftBehindByAnImport) {
  CJXDOMemKey small(4);
  unsigned long size = 0;
  small.Export(nullptr, size);
  std::vector<char> blob(size);
  small.Export(blob.data(), size);
  CJXDOMemKey track(8);
  ASSERT_EQ(track.Import(blob.data(), size), 1);
  EXPECT_EQ(track.GetKeyTotal(), 4u);
  EXPECT_EQ(track.ExpandMemory(1), 1);
  EXPECT_EQ(track.GetKeyTotal(), 8u);
  EXPECT_EQ(track.m_dwBufferSize, 8u * 52);
  EXPECT_KEY_TRACK_VALID(track);
}

// After an Import of a smaller track the slot total plus a negative n can fall below 0.
// Such a total was never reached: the capacity keeps the largest total the store had,
// the slots left behind are chained as for any n, and the result is 1.
TEST(KeyTrack, ExpandMemoryByANegativeTotalKeepsTheCapacity) {
  struct Case {
    unsigned long imported;  // slots of the exported store
    int n;
  };
  const Case cases[] = {{0, -5}, {0, -1}, {0, std::numeric_limits<int>::min()}, {4, -5}, {4, -43}};
  for (const Case& c : cases) {
    CJXDOMemKey small(c.imported);
    unsigned long size = 0;
    small.Export(nullptr, size);
    std::vector<char> blob(size);
    small.Export(blob.data(), size);
    CJXDOMemKey track(43);
    ASSERT_EQ(track.Import(blob.data(), size), 1);
    EXPECT_EQ(track.ExpandMemory(c.n), 1) << c.imported << " " << c.n;
    EXPECT_EQ(track.m_nMaxCount, 43u) << c.imported << " " << c.n;
    EXPECT_EQ(track.m_dwBufferSize, 43u * 52);
    EXPECT_EQ(track.GetKeyTotal(), 43u);
    EXPECT_KEY_TRACK_VALID(track);
  }
}

TEST(KeyTrack, GetMergesTheSelectedKeys) {
  CJXDOMemKey track;
  _JXDOMEMFloatKeyEdit e{};
  EXPECT_EQ(track.Get(nullptr), -2);
  e.SampleID = 123;
  EXPECT_EQ(track.Get(&e), 0);  // no key at all
  EXPECT_EQ(e.SampleID, 123u);

  auto k1 = _JXDOMEMFloatKeyEdit{0xFF, 10, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto k2 = k1;
  k2.SampleID = 15;
  k2.Value5 = 50;  // test value 10 = 0x0A: clears mask bits 0x02 and 0x08
  auto k3 = k1;
  k3.SampleID = 30;  // outside the selection
  k3.Value1 = 100;
  for (auto* k : {&k1, &k2, &k3}) ASSERT_EQ(track.SetKey(track.InsertKey(-1), k), 0);

  track.Select(10, 20);
  EXPECT_EQ(track.Get(&e), 2);
  EXPECT_EQ(e.SampleID, 10u);
  EXPECT_EQ(e.Mask, 0xFFu & ~0x0Au);
  EXPECT_EQ(e.Value5, 0.0f);
  EXPECT_EQ(e.Value1, 1.0f);  // the key at 30 was not merged
  EXPECT_EQ(e.Value2, 2.0f);

  track.Select(11, 20);  // one key at or after the start
  EXPECT_EQ(track.Get(&e), 1);
  EXPECT_EQ(e.Mask, 0xFFu);
  EXPECT_EQ(e.SampleID, 15u);
  EXPECT_EQ(e.Value5, 50.0f);

  track.Select(31, 40);
  e.SampleID = 7;
  EXPECT_EQ(track.Get(&e), 0);
  EXPECT_EQ(e.SampleID, 7u);
}

TEST(KeyTrack, GetTreatsNaNAsDifferent) {
  CJXDOMemKey track;
  auto k = _JXDOMEMFloatKeyEdit{0xFF, 1, 0, 0, std::nanf(""), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(track.SetKey(track.InsertKey(-1), &k), 0);
  ASSERT_EQ(track.SetKey(track.InsertKey(-1), &k), 0);
  track.Select(0, 100);
  _JXDOMEMFloatKeyEdit e{};
  EXPECT_EQ(track.Get(&e), 2);
  EXPECT_EQ(e.Value1, 0.0f);
  EXPECT_EQ(e.Mask, 0xFEu);
}

TEST(KeySort, SortsAppendedKeysIntoSlotOrder) {
  CJXDOMemKey track;
  Append(track, 30, 3);
  Append(track, 10, 1);
  Append(track, 20, 2);
  EXPECT_EQ(track.SortKeyBySampleID(), 0);
  EXPECT_EQ(SlotOf(track, 0).SampleID, 10u);
  EXPECT_EQ(SlotOf(track, 1).SampleID, 20u);
  EXPECT_EQ(SlotOf(track, 2).SampleID, 30u);
  EXPECT_EQ(SlotOf(track, 2).Value1, 3.0f);
  EXPECT_EQ(track.m_nHead, 0);
  EXPECT_EQ(track.m_nFree, 3);
  EXPECT_KEY_TRACK_VALID(track);
}

// The step-by-step form of the sort: the scratch list sorted by QuickSort, then every
// record appended as a new key with InsertKey(-1) and SetKey.
void ReferenceSort(KeyProbe& track) {
  auto& scratch = raruz::stores::KeySortScratch();
  scratch.clear();
  for (int slot = track.m_nHead; slot >= 0; slot = track.NextKey(slot)) {
    _JXDOMEMFloatKeyEdit e{};
    ASSERT_EQ(track.GetKey(slot, &e), 0);
    scratch.push_back(e);
  }
  track.QuickSort(0, int(scratch.size()) - 1);
  const std::vector<_JXDOMEMFloatKeyEdit> sorted = scratch;
  track.New();
  for (auto e : sorted) track.SetKey(track.InsertKey(-1), &e);
}

void ExpectSameTrack(const CJXDOMemKey& actual, const CJXDOMemKey& expected) {
  EXPECT_EQ(actual.m_nKeyTotal, expected.m_nKeyTotal);
  EXPECT_EQ(actual.m_nHead, expected.m_nHead);
  EXPECT_EQ(actual.m_nFree, expected.m_nFree);
  EXPECT_EQ(actual.m_nMaxCount, expected.m_nMaxCount);
  ASSERT_EQ(actual.m_dwBufferSize, expected.m_dwBufferSize);
  EXPECT_EQ(std::memcmp(actual.m_pBuffer, expected.m_pBuffer, actual.m_dwBufferSize), 0);
}

TEST(KeySort, OnePassRebuildEqualsAppendingKeyByKey) {
  // Positions repeat, and each key's value tells it apart, so the order of equal
  // positions must match too.
  for (const int keys : {0, 1, 2, 37, 500, 1500}) {
    KeyProbe track(2048);
    std::uint32_t seed = 12345;
    for (int k = 0; k < keys; ++k) {
      seed = seed * 1103515245 + 12345;
      Append(track, (seed >> 16) % 40, float(k));
    }
    for (int k = 0; k < keys; k += 7) track.DeleteKey(k);  // free slots inside the list
    KeyProbe reference(track);
    track.SortKeyBySampleID();
    ReferenceSort(reference);
    ExpectSameTrack(track, reference);
    EXPECT_KEY_TRACK_VALID(track);
    EXPECT_EQ(track.GetTotalSize(), reference.GetTotalSize());
  }
}

// A track whose every slot holds a key (its growth failed earlier) grows by 1024 slots
// when the sort takes the last free slot again.
TEST(KeySort, FullTrackGrowsLikeAppending) {
  KeyProbe track(64);
  for (int k = 0; k < 63; ++k) Append(track, std::uint32_t(63 - k) % 9, float(k));
  const int last = track.m_nFree;
  ASSERT_EQ(last, 63);
  auto tail = SlotOf(track, last);
  tail.Used = 1;
  tail.Next = -1;
  tail.SampleID = 4;
  std::memcpy(track.m_pBuffer + last * 52, &tail, 52);
  std::memcpy(track.m_pBuffer + 62 * 52 + 8, &last, 4);  // key 62 now links to it
  track.m_nFree = -1;
  ASSERT_EQ(KeyTrackProblem(track), "");

  KeyProbe reference(track);
  track.SortKeyBySampleID();
  ReferenceSort(reference);
  ExpectSameTrack(track, reference);
  EXPECT_EQ(track.GetKeyTotal(), 64u + 1024u);
  EXPECT_EQ(track.m_nFree, 64);
  EXPECT_KEY_TRACK_VALID(track);
}

// Blob headers and slots that no store writes: every operation stays inside the block
// (the sanitizer build checks that) and every walk ends.
TEST(KeyTrackBadBlob, CorruptHeadersAndLinksStayBounded) {
  struct Case {
    const char* name;
    std::int32_t total, head, free;
    int loop_from, loop_to;  // slot loop_from links to loop_to (-1: none)
  };
  const Case cases[] = {
      {"key list loops", 8, 0, 4, 2, 0},
      {"head past the block", 8, 5000, 4, -1, -1},
      {"slot total far beyond the block", 0x7FFFFFFF, 0, 4, 3, 1},
      {"negative slot total", -50, 0, 4, -1, -1},
      {"free list past the block", 8, 0, 7000, -1, -1},
      {"free list runs into the key list", 8, 0, 2, -1, -1},
      {"link to a huge slot", 100000000, 0, 4, 1, 90000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJXDOMemKey source(8);
    for (int k = 0; k < 4; ++k) Append(source, std::uint32_t(k * 10));
    unsigned long size = 0;
    source.Export(nullptr, size);
    std::vector<char> blob(size);
    source.Export(blob.data(), size);
    std::memcpy(blob.data() + 0, &c.total, 4);
    std::memcpy(blob.data() + 4, &c.head, 4);
    std::memcpy(blob.data() + 8, &c.free, 4);
    if (c.loop_from >= 0) std::memcpy(blob.data() + 24 + c.loop_from * 52 + 8, &c.loop_to, 4);

    CJXDOMemKey track(8);
    ASSERT_EQ(track.Import(blob.data(), size), 1);
    track.GetTotalSize();
    track.GetPosTotal();
    for (unsigned long f : {1ul, 2ul, 4ul, 8ul}) track.FindKey(25, f);
    track.FindKeyBySortedIndex(100);
    track.GetIndexBynID(5);
    track.GetIndexBySampleID(99);
    _JXDOMEMFloatKeyEdit e{};
    track.Select(0, 1000);
    track.Get(&e);
    track.InsertKey(-1);
    track.InsertKey(2);
    track.DeleteKey(1);
    track.DeleteKey(3);
    track.SortKeyBySampleID();
    track.InsertKey(-1);
    EXPECT_LE(track.GetTotalSize(), track.m_dwBufferSize / 52);
  }
}

// A failed walk is not an empty list: an insert must not make the new key the head
// and cut the other keys off.
TEST(KeyTrackBadBlob, InsertOnALoopingListChangesNothing) {
  CJXDOMemKey track(8);
  for (int k = 0; k < 4; ++k) Append(track, std::uint32_t(k));
  const int zero = 0;
  std::memcpy(track.m_pBuffer + 3 * 52 + 8, &zero, 4);  // key 3 links back to key 0
  const CJXDOMemKey before(track);
  EXPECT_EQ(track.GetTotalSize(), 0u);
  EXPECT_EQ(track.InsertKey(-1), -1);
  EXPECT_EQ(track.m_nHead, before.m_nHead);
  EXPECT_EQ(track.m_nFree, before.m_nFree);
  EXPECT_EQ(std::memcmp(track.m_pBuffer, before.m_pBuffer, before.m_dwBufferSize), 0);
}

// A blob that claims millions of slots in a few bytes does not make the next growth
// allocate for them: growth counts from the slots the block has.
TEST(KeyTrackBadBlob, ClaimedSlotTotalDoesNotDriveGrowth) {
  CJXDOMemKey track(8);
  std::vector<char> blob(24 + 52, 0);
  const std::int32_t header[3] = {16777253, -1, -1};
  std::memcpy(blob.data(), header, sizeof header);
  ASSERT_EQ(track.Import(blob.data(), blob.size()), 1);
  EXPECT_EQ(track.ExpandMemory(1), 1);
  EXPECT_EQ(track.m_dwBufferSize, 9u * 52);
  EXPECT_EQ(track.GetKeyTotal(), 9u);
  EXPECT_EQ(track.m_nFree, 8);
}

// A used slot that the key list does not reach cannot be unlinked from it.
TEST(KeyTrackBadBlob, DeleteOfAnOrphanedKeyChangesNothing) {
  CJXDOMemKey track(8);
  for (int k = 0; k < 4; ++k) Append(track, std::uint32_t(k));
  const int end = -1;
  std::memcpy(track.m_pBuffer + 2 * 52 + 8, &end, 4);  // slot 3 is cut off the list
  const CJXDOMemKey before(track);
  EXPECT_EQ(track.DeleteKey(3), -1);
  EXPECT_EQ(std::memcmp(track.m_pBuffer, before.m_pBuffer, before.m_dwBufferSize), 0);
  EXPECT_EQ(track.m_nFree, before.m_nFree);
}

}  // namespace
