// The expression store's blob: the extended templates round-trip byte for byte, the
// count it writes never names more records than the list holds, and cut blobs are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "expression/expression_store.h"
#include "expression_fixtures.h"

namespace {
using raruz::test::MakeTemplate;
using raruz::test::MakeTemplateEx;
using raruz::test::SameBytes;

// Export is called twice: a null buffer only asks for the size, which then sizes the vector for
// the call that fills it.
std::vector<char> ExportBlob(CJXDOMemExpression& store) {
  unsigned long size = 0;
  EXPECT_EQ(1, store.Export(nullptr, size));
  std::vector<char> blob(size);
  EXPECT_EQ(1, store.Export(blob.data(), size));
  return blob;
}

// The count is the blob's first four bytes, so the blob must hold at least four. memcpy reads them
// without relying on the buffer's alignment.
std::int32_t BlobCount(const std::vector<char>& blob) {
  std::int32_t n = 0;
  std::memcpy(&n, blob.data(), 4);
  return n;
}

class ExpressionBlob : public ::testing::Test {
 protected:
  // The three records cover no deform entries, a few, and the full 128.
  void SetUp() override {
    auto full = MakeTemplateEx(3, "", 128, 3);
    std::memset(full.Name, 'x', sizeof full.Name);  // a name without its NUL travels as is
    // A non-zero padding byte shows whether whole records are copied or just their named fields.
    full.Padding[0] = 0x5A;
    for (auto rec : {MakeTemplateEx(1, "one", 0, 1), MakeTemplateEx(2, "two", 7, 2), full}) {
      ASSERT_EQ(0, store.AddTemplateEx(&rec));
    }
  }
  CJXDOMemExpression store;
};

TEST_F(ExpressionBlob, RoundTripKeepsEveryRecordByteForByte) {
  const auto blob = ExportBlob(store);
  // Four bytes of count and three records of 680 bytes make 2044.
  ASSERT_EQ(4u + 3 * 680, blob.size());
  EXPECT_EQ(3, BlobCount(blob));

  CJXDOMemExpression loaded(4);
  // A record is already present, so the checks below tell replacing the list from appending to it.
  auto old = MakeTemplateEx(9, "old", 1);
  ASSERT_EQ(0, loaded.AddTemplateEx(&old));
  auto copy = blob;
  ASSERT_EQ(1, loaded.Import(copy.data(), copy.size()));
  EXPECT_EQ(3, loaded.GetTotalSize());
  ASSERT_EQ(3u, loaded.m_TemplateExList.size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(SameBytes(store.m_TemplateExList[i], loaded.m_TemplateExList[i])) << "record " << i;
  }
  EXPECT_EQ(blob, ExportBlob(loaded));
  // Record 2 is the one named with lower-case 'x' and no NUL, so the search must ignore case and
  // stop at the end of the name field.
  EXPECT_EQ(2, loaded.FindTemplate(std::string(64, 'X').c_str(), 0));
}

// The blob takes the smaller of count and list length: 4 against 3 writes three records, 1 against
// 2 writes one.
TEST_F(ExpressionBlob, CountMovedByEitherFamilyIsLimitedToTheList) {
  auto plain = MakeTemplate(4, 1);
  ASSERT_EQ(0, store.AddTemplate(&plain));  // count 4, list 3
  auto blob = ExportBlob(store);
  EXPECT_EQ(4u + 3 * 680, blob.size());
  EXPECT_EQ(3, BlobCount(blob));

  CJXDOMemExpression shorter;
  auto a = MakeTemplateEx(1, "a", 1);
  ASSERT_EQ(0, shorter.AddTemplateEx(&a));
  ASSERT_EQ(0, shorter.SetTemplateEx(1, &a));  // list 2, count 1
  blob = ExportBlob(shorter);
  EXPECT_EQ(4u + 680, blob.size());
  EXPECT_EQ(1, BlobCount(blob));
}

TEST_F(ExpressionBlob, CutBlobIsRefusedAndLeavesTheStoreAsItWas) {
  auto blob = ExportBlob(store);
  const auto before = store.m_TemplateExList;
  // Sizes 0 and 3 cannot hold the count, 4 holds it without records, 684 has one record of three,
  // and the last is one byte short.
  for (unsigned long size : {0ul, 3ul, 4ul, 4ul + 680, static_cast<unsigned long>(blob.size() - 1)}) {
    EXPECT_EQ(0, store.Import(blob.data(), size)) << "size " << size;
    EXPECT_EQ(3, store.GetTotalSize());
    ASSERT_EQ(before.size(), store.m_TemplateExList.size());
  }
  EXPECT_TRUE(SameBytes(before[2], store.m_TemplateExList[2]));
}

TEST_F(ExpressionBlob, NullBlobChangesNothingAndNonPositiveCountEmpties) {
  EXPECT_EQ(1, store.Import(nullptr, 100));
  EXPECT_EQ(3, store.GetTotalSize());
  // The lowest value is written as a subtraction because 2147483648 does not fit an int literal.
  for (std::int32_t n : {0, -1, -2147483647 - 1}) {
    // Each count starts from a fresh copy with three records, so an emptied list is the work of
    // that import.
    CJXDOMemExpression target = store;
    char blob[4];
    std::memcpy(blob, &n, 4);
    EXPECT_EQ(1, target.Import(blob, 4)) << "count " << n;
    EXPECT_EQ(0, target.GetTotalSize());
    EXPECT_TRUE(target.m_TemplateExList.empty());
  }
}

}  // namespace
