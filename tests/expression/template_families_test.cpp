// The two record families of the expression store, the count they share, and the
// bone-control entry every read copy gets.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "expression/expression_store.h"
#include "expression_fixtures.h"

namespace {
using raruz::test::MakeTemplate;
using raruz::test::MakeTemplateEx;
using raruz::test::SameBytes;

// CheckHaveBone is reachable only from inside the store class and those derived from it, so the
// using-declaration republishes it as public here. Nothing is overridden, and the tests run the
// store's own code.
struct BoneChecker : CJXDOMemExpression {
  using CJXDOMemExpression::CheckHaveBone;
};

class ExtendedFamily : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so each test can rely on a list of
  // two records and a count of 2. The records are members, so they are built before SetUp takes
  // their addresses.
  void SetUp() override {
    ASSERT_EQ(0, store.AddTemplateEx(&first));
    ASSERT_EQ(0, store.AddTemplateEx(&second));
  }
  CJXDOMemExpression store;
  _JXDOMemExpressionTemplateEx first = MakeTemplateEx(11, "first", 3, 1);
  _JXDOMemExpressionTemplateEx second = MakeTemplateEx(22, "second", 5, 2);
};

TEST_F(ExtendedFamily, AddKeepsOrderAndSetsCountToListLength) {
  EXPECT_EQ(2, store.GetTotalSize());
  ASSERT_EQ(2u, store.m_TemplateExList.size());
  EXPECT_TRUE(SameBytes(first, store.m_TemplateExList[0]));
  EXPECT_TRUE(SameBytes(second, store.m_TemplateExList[1]));
  // A null record is refused with -2 before the list or the count changes, which the repeated
  // count check confirms.
  EXPECT_EQ(-2, store.AddTemplateEx(nullptr));
  EXPECT_EQ(2, store.GetTotalSize());
}

TEST_F(ExtendedFamily, GetAddsBoneControlEntryToTheCopyOnly) {
  _JXDOMemExpressionTemplateEx copy{};
  ASSERT_EQ(0, store.GetTemplateEx(0, &copy));
  auto expected = first;
  // The first record has 3 deforms, at indexes 0 to 2, so the added entry lands at index 3 and the
  // count becomes 4.
  expected.Data.Deform[3] = DeformEntry{6, 0, 0};
  expected.Data.DeformCount = 4;
  for (auto& value : expected.Data.BoneControl) value = 127;
  EXPECT_TRUE(SameBytes(expected, copy));
  EXPECT_TRUE(SameBytes(first, store.m_TemplateExList[0]));

  // A second read must give the same bytes. Had the first one altered the stored record, the list
  // would no longer match what was added.
  _JXDOMemExpressionTemplateEx again{};
  ASSERT_EQ(0, store.GetTemplateEx(0, &again));
  EXPECT_TRUE(SameBytes(copy, again));
}

TEST_F(ExtendedFamily, GetRefusesIndexesOutsideCountOrList) {
  auto untouched = MakeTemplateEx(99, "untouched", 1);
  const auto before = untouched;
  // Index 2 equals the count and is refused only because the list ends at index 1. Index 3 is past
  // both limits, and -1 is below the range.
  for (int i : {-1, 2, 3}) {
    EXPECT_EQ(-2, store.GetTemplateEx(i, &untouched)) << "index " << i;
  }
  EXPECT_TRUE(SameBytes(before, untouched));
  EXPECT_EQ(-2, store.GetTemplateEx(0, nullptr));

  store.m_nCount = 0;  // the list holds more than the count says
  EXPECT_EQ(-2, store.GetTemplateEx(1, &untouched));
  EXPECT_TRUE(SameBytes(before, untouched));
  // Index 0 equals the lowered count and is still read. The count limit is therefore inclusive
  // (index <= count), and the list's length is checked separately.
  EXPECT_EQ(0, store.GetTemplateEx(0, &untouched));
}

TEST_F(ExtendedFamily, SetReplacesOrAppendsWithoutMovingCount) {
  auto third = MakeTemplateEx(33, "third", 1, 3);
  ASSERT_EQ(0, store.SetTemplateEx(0, &third));
  EXPECT_EQ(2, store.GetTotalSize());
  EXPECT_TRUE(SameBytes(third, store.m_TemplateExList[0]));

  // Index 2 is both the count and the list's length, so the record is appended. The list grows to
  // 3 while the count stays at 2.
  ASSERT_EQ(0, store.SetTemplateEx(2, &first));
  EXPECT_EQ(2, store.GetTotalSize());
  ASSERT_EQ(3u, store.m_TemplateExList.size());
  EXPECT_TRUE(SameBytes(first, store.m_TemplateExList[2]));

  // Index 3 is now the list's end, yet it is refused because it exceeds the count of 2. The upper
  // limit for a write comes from the count, not from the list.
  EXPECT_EQ(-2, store.SetTemplateEx(3, &first));
  EXPECT_EQ(-2, store.SetTemplateEx(-1, &first));
  EXPECT_EQ(-2, store.SetTemplateEx(0, nullptr));
  EXPECT_EQ(3u, store.m_TemplateExList.size());

  ASSERT_EQ(0, store.AddTemplateEx(&second));  // the next list change catches the count up
  EXPECT_EQ(4, store.GetTotalSize());
}

TEST_F(ExtendedFamily, RemoveShiftsLaterRecordsAndIgnoresBadIndexes) {
  // An index with no record behind it is not an error: the call returns 0, unlike the -2 of the
  // get and set calls, so the status does not tell whether anything was removed.
  for (int i : {5, 2, -1}) {
    EXPECT_EQ(0, store.RemoveTemplate(i)) << "index " << i;
    EXPECT_EQ(2, store.GetTotalSize());
  }
  EXPECT_EQ(0, store.RemoveTemplate(0));
  EXPECT_EQ(1, store.GetTotalSize());
  ASSERT_EQ(1u, store.m_TemplateExList.size());
  EXPECT_TRUE(SameBytes(second, store.m_TemplateExList[0]));
}

// Plain additions raise the count by one each, while AddTemplateEx and RemoveTemplate set it to
// the list's length. Mixing the families thus moves the count from 1 to 1, up to 3, then down to
// 1.
TEST(SharedCount, PlainAdditionRaisesCountUntilTheListChanges) {
  CJXDOMemExpression store;
  auto plain = MakeTemplate(5, 2);
  ASSERT_EQ(0, store.AddTemplate(&plain));
  EXPECT_EQ(1, store.GetTotalSize());
  EXPECT_TRUE(store.m_TemplateExList.empty());

  _JXDOMemExpressionTemplateEx rec{};
  EXPECT_EQ(-2, store.GetTemplateEx(0, &rec));  // counted, but not in the list

  auto ex = MakeTemplateEx(7, "ex", 1);
  ASSERT_EQ(0, store.AddTemplateEx(&ex));
  EXPECT_EQ(1, store.GetTotalSize());  // the list's length, not the count plus one

  ASSERT_EQ(0, store.AddTemplate(&plain));
  ASSERT_EQ(0, store.AddTemplate(&plain));
  EXPECT_EQ(3, store.GetTotalSize());
  // An index between the list's end and the count lands at the list's end.
  ASSERT_EQ(0, store.SetTemplateEx(2, &ex));
  EXPECT_EQ(3, store.GetTotalSize());
  // The count of 3 let index 2 through, but the list held one record, so the new one went to index
  // 1.
  ASSERT_EQ(2u, store.m_TemplateExList.size());

  // The list shrinks from 2 records to 1 and the count drops from 3 to 1, so the plain additions
  // are no longer counted.
  ASSERT_EQ(0, store.RemoveTemplate(0));
  EXPECT_EQ(1, store.GetTotalSize());  // the list's length, not the count minus one
}

// Capacity in 680-byte units, the plain records stored whole, and how much of the next
// one fits before the block ends.
struct PlainCapacityCase {
  unsigned long capacity;
  int wholeRecords;
  std::size_t cutBytes;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the case
// type. Without it, a failing case would be shown as raw bytes.
void PrintTo(const PlainCapacityCase& c, std::ostream* os) { *os << "capacity " << c.capacity; }

class PlainFamilyCapacity : public ::testing::TestWithParam<PlainCapacityCase> {};

// A plain record takes 656 bytes. One unit of 680 holds one record and 24 bytes of the next; 128
// units are 87040 bytes, which is 132 records and 448 bytes. The cut record is still accepted and
// counted, and an addition fails only once its start lies past the block.
TEST_P(PlainFamilyCapacity, LastRecordIsCutAndTheNextFails) {
  const auto& c = GetParam();
  // The default constructor stands for the 128-unit case, which also pins the default capacity.
  auto store = c.capacity == 128 ? std::make_unique<CJXDOMemExpression>()
                                 : std::make_unique<CJXDOMemExpression>(c.capacity);
  std::vector<_JXDOMemExpressionTemplate> added;
  // The bound is inclusive so that the loop adds the cut record too. The remainder by 129 keeps
  // the deform count within 0 to 128.
  for (int i = 0; i <= c.wholeRecords; ++i) {
    added.push_back(MakeTemplate(std::uint32_t(i + 1), std::uint16_t(i % 129), std::uint16_t(i)));
    ASSERT_EQ(0, store->AddTemplate(&added.back())) << "record " << i;
  }
  EXPECT_EQ(c.wholeRecords + 1, store->GetTotalSize());
  auto extra = MakeTemplate(999, 1);
  // A full block gives -1, distinct from the -2 for bad arguments, and leaves the count alone.
  EXPECT_EQ(-1, store->AddTemplate(&extra));
  EXPECT_EQ(c.wholeRecords + 1, store->GetTotalSize());

  for (int i = 0; i < c.wholeRecords; ++i) {
    _JXDOMemExpressionTemplate out{};
    ASSERT_EQ(0, store->GetTemplate(i, &out));
    ASSERT_TRUE(SameBytes(added[std::size_t(i)], out)) << "record " << i;
  }
  _JXDOMemExpressionTemplate cut;
  // The fill marks bytes that GetTemplate does not write. Reading the cut record succeeds but
  // copies only the part inside the block, so the rest must still be 0xEE.
  std::memset(&cut, 0xEE, sizeof cut);
  ASSERT_EQ(0, store->GetTemplate(c.wholeRecords, &cut));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&cut);
  EXPECT_EQ(0, std::memcmp(bytes, &added.back(), c.cutBytes));
  for (std::size_t k = c.cutBytes; k < sizeof cut; ++k) ASSERT_EQ(0xEE, bytes[k]) << "byte " << k;
}

INSTANTIATE_TEST_SUITE_P(Blocks, PlainFamilyCapacity,
                         ::testing::Values(PlainCapacityCase{128, 132, 448},
                                           PlainCapacityCase{1, 1, 24},
                                           PlainCapacityCase{3, 3, 72}));

TEST(PlainFamily, SetOverwritesAndBadArgumentsChangeNothing) {
  CJXDOMemExpression store;
  auto a = MakeTemplate(1, 3, 1);
  auto b = MakeTemplate(2, 4, 2);
  ASSERT_EQ(0, store.AddTemplate(&a));
  ASSERT_EQ(0, store.SetTemplate(0, &b));
  ASSERT_EQ(0, store.SetTemplate(1, &a));  // at the count: written, count unchanged
  EXPECT_EQ(1, store.GetTotalSize());
  _JXDOMemExpressionTemplate out{};
  ASSERT_EQ(0, store.GetTemplate(0, &out));
  EXPECT_TRUE(SameBytes(b, out));
  // Reading at the count is allowed as well, which is how the record written there can be fetched
  // although it is not counted.
  ASSERT_EQ(0, store.GetTemplate(1, &out));
  EXPECT_TRUE(SameBytes(a, out));

  EXPECT_EQ(-2, store.AddTemplate(nullptr));
  EXPECT_EQ(-2, store.GetTemplate(2, &out));
  EXPECT_EQ(-2, store.GetTemplate(-1, &out));
  EXPECT_EQ(-2, store.GetTemplate(0, nullptr));
  EXPECT_EQ(-2, store.SetTemplate(2, &a));
  EXPECT_EQ(-2, store.SetTemplate(0, nullptr));
  EXPECT_EQ(1, store.GetTotalSize());

  // With a negative count the write position would lie before the block, so the addition is
  // refused with -2.
  store.m_nCount = -1;
  EXPECT_EQ(-2, store.AddTemplate(&a));
}

// Copies take the block's bytes and the count as they are; New empties the list and
// the count but leaves the block.
TEST(PlainFamily, CopiesCarryTheBlockAndNewLeavesIt) {
  CJXDOMemExpression store;
  auto a = MakeTemplate(1, 3, 1);
  ASSERT_EQ(0, store.AddTemplate(&a));  // count 1, list empty
  CJXDOMemExpression copied(store);
  // It starts with a different capacity, so the size check below proves that assignment takes over
  // the source's block size.
  CJXDOMemExpression assigned(2);
  assigned = store;
  auto b = MakeTemplate(2, 4, 2);
  // The source is overwritten after both copies are made. They must still return the old record,
  // which shows that they do not share its block.
  ASSERT_EQ(0, store.SetTemplate(0, &b));
  for (auto* copy : {&copied, &assigned}) {
    EXPECT_EQ(store.m_dwBufferSize, copy->m_dwBufferSize);
    EXPECT_EQ(1, copy->GetTotalSize());
    _JXDOMemExpressionTemplate out{};
    ASSERT_EQ(0, copy->GetTemplate(0, &out));
    EXPECT_TRUE(SameBytes(a, out));
  }

  auto ex = MakeTemplateEx(3, "ex", 1);
  ASSERT_EQ(0, store.AddTemplateEx(&ex));
  EXPECT_EQ(0, store.New());
  EXPECT_EQ(0, store.GetTotalSize());
  EXPECT_TRUE(store.m_TemplateExList.empty());
  _JXDOMemExpressionTemplate out{};
  // The count is 0 after New, and index 0 is readable because the limit includes the count itself.
  ASSERT_EQ(0, store.GetTemplate(0, &out));
  EXPECT_TRUE(SameBytes(b, out));
}

// A deform count, where a kind-6 entry sits (-1 none), and the count CheckHaveBone leaves.
struct BoneCase {
  std::uint16_t deformCount;
  int boneAt;
  std::uint16_t countAfter;
};

void PrintTo(const BoneCase& c, std::ostream* os) {
  *os << "count " << c.deformCount << ", kind 6 at " << c.boneAt;
}

class CheckHaveBoneCases : public ::testing::TestWithParam<BoneCase> {};

TEST_P(CheckHaveBoneCases, AddsEntryOnlyWhenMissingAndRoomLeft) {
  const auto& c = GetParam();
  // On the heap at its exact size, so a read past the deform array is caught.
  auto data = std::make_unique<_JXDOMemExpressionTemplateDataEx>(
      MakeTemplateEx(1, "t", c.deformCount).Data);
  data->DeformCount = c.deformCount;
  // Code and amount are 9 so that this entry differs from the {6, 0, 0} that CheckHaveBone adds.
  if (c.boneAt >= 0) data->Deform[c.boneAt] = DeformEntry{6, 9, 9};
  const auto before = *data;

  BoneChecker store;
  store.CheckHaveBone(data.get());
  EXPECT_EQ(c.countAfter, data->DeformCount);
  if (c.countAfter == c.deformCount) {
    EXPECT_TRUE(SameBytes(before, *data));
    return;
  }
  // The old count is the index of the new entry: with 127 deforms it takes index 127, the last of
  // 128.
  const auto& added = data->Deform[c.deformCount];
  EXPECT_EQ(6, added.Kind);
  EXPECT_EQ(0, added.Code);
  EXPECT_EQ(0, added.Amount);
  for (auto value : data->BoneControl) EXPECT_EQ(127, value);
  // Apart from the count, the new entry and the bone controls, the record must keep its bytes.
  // With 3 deforms, entries 0 to 2 and the 124 entries from index 4 on are compared.
  EXPECT_EQ(0, std::memcmp(&before.MorphTarget, &data->MorphTarget, sizeof before.MorphTarget));
  EXPECT_EQ(0, std::memcmp(&before.Deform, &data->Deform, 4 * c.deformCount));
  EXPECT_EQ(0, std::memcmp(&before.Deform[c.deformCount + 1], &data->Deform[c.deformCount + 1],
                           4 * (127 - c.deformCount)));
}

INSTANTIATE_TEST_SUITE_P(
    Deforms, CheckHaveBoneCases,
    ::testing::Values(BoneCase{0, -1, 1}, BoneCase{3, -1, 4}, BoneCase{3, 1, 3},
                      BoneCase{2, 5, 3},  // a kind-6 entry past the count does not count
                      BoneCase{127, -1, 128}, BoneCase{128, -1, 128}, BoneCase{128, 127, 128},
                      BoneCase{300, -1, 300}, BoneCase{300, 100, 300}));

TEST(CheckHaveBone, NullDataIsIgnored) {
  BoneChecker store;
  store.CheckHaveBone(nullptr);
  EXPECT_EQ(0, store.GetTotalSize());
}

}  // namespace
