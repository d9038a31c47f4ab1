// Construction, copying, removal and the blob form of the three stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "store_probes.h"
#include "stores/record_block.h"

namespace {

// Comic record offsets and blob lengths below are multiples of this size, 9616 bytes: the default
// block of 1230848 bytes holds 128 records.
constexpr std::uint32_t kComicRecord = CJXDOMemComic::kRecordSize;

// Export runs twice: with a null buffer it reports the blob's length in `size`, then it fills a
// buffer of that length. Comparing two such vectors compares length, header and records at once.
std::vector<char> ExportOf(auto& store) {
  unsigned long size = 0;
  EXPECT_EQ(store.Export(nullptr, size), 1);
  std::vector<char> blob(size);
  EXPECT_EQ(store.Export(blob.data(), size), 1);
  return blob;
}

// Fills comic record i with the byte value `fill`.
void FillComicRecord(ComicProbe& store, int i, std::uint8_t fill) {
  // Writes straight into the block and leaves m_nCount alone, so a test that wants the record
  // counted sets the count itself. The index must lie below the capacity: in a store of 4, record
  // 4 starts at the block's end and the copy returns -1.
  std::vector<std::uint8_t> record(kComicRecord, fill);
  ASSERT_EQ(store.CopyFromMemory(std::uint32_t(i) * kComicRecord, record.data(), kComicRecord), 0);
}

// Reads by the block's bounds, not by the count, so a test can also look at a record that
// RemoveTemplate has already dropped from the count.
std::uint8_t FirstByteOfComicRecord(ComicProbe& store, int i) {
  std::uint8_t byte = 0;
  EXPECT_EQ(store.CopyToMemory(std::uint32_t(i) * kComicRecord, &byte, 1), 0);
  return byte;
}

// The blocks hold 128 records of 9616 bytes, 128 of 680 and 2048 slots of 52. Comic and expression
// blobs carry counted records, so an empty store exports just its 4-byte count. The key track
// exports its 24-byte header and the whole block, free slots included: 24 + 106496 = 106520.
TEST(StoreFrame, DefaultCapacitiesAndEmptyBlobs) {
  CJXDOMemComic comic;
  EXPECT_EQ(comic.m_nMaxCount, 128);
  EXPECT_EQ(comic.m_dwBufferSize, 1230848u);
  EXPECT_EQ(comic.GetTotalSize(), 0);
  CJXDOMemExpression expression;
  EXPECT_EQ(expression.m_dwBufferSize, 87040u);
  EXPECT_EQ(expression.GetTotalSize(), 0);
  CJXDOMemKey key;
  EXPECT_EQ(key.m_dwBufferSize, 106496u);
  EXPECT_EQ(key.GetKeyTotal(), 2048u);

  unsigned long size = 0;
  EXPECT_EQ(comic.Export(nullptr, size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(expression.Export(nullptr, size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(key.Export(nullptr, size), 1);
  EXPECT_EQ(size, 106520u);
}

TEST(StoreFrame, SizedConstructors) {
  CJXDOMemComic comic(3);
  EXPECT_EQ(comic.m_dwBufferSize, 3 * kComicRecord);
  CJXDOMemExpression expression(5);
  EXPECT_EQ(expression.m_dwBufferSize, 5u * 680);
  EXPECT_EQ(expression.m_nMaxCount, 5);
  CJXDOMemKey key(10);
  EXPECT_EQ(key.GetKeyTotal(), 10u);
  // With no slots there is nothing to chain: the free list starts at its end mark, -1, and New
  // reports failure instead of a fresh list.
  CJXDOMemKey none(0);
  EXPECT_EQ(none.GetKeyTotal(), 0u);
  EXPECT_EQ(none.m_nFree, -1);
  EXPECT_EQ(none.New(), -1);
}

// A capacity whose size in bytes passes the store's 32 bits (with the blob's header) is
// an allocation failure, thrown before any memory is taken, never a block cut to the low
// 32 bits of its size. The largest capacity that fits gives its exact size.
TEST(StoreFrame, CapacityBeyond32BitSizesIsAnAllocationFailure) {
  struct Case {
    const char* name;
    // Held in 64 bits so that 2^32 + 1 survives in the table even where unsigned long has 32 bits.
    std::uint64_t records;
    void (*make)(unsigned long);
  };
  const auto comic = [](unsigned long n) { CJXDOMemComic store(n); };
  const auto expression = [](unsigned long n) { CJXDOMemExpression store(n); };
  const auto key = [](unsigned long n) { CJXDOMemKey store(n); };
  std::vector<Case> cases = {
      {"comic, 446677 records (278,736 bytes when wrapped)", 446677, comic},
      {"comic, one past its blob", 446649, comic},
      {"comic, 0xFFFFFFFF", 0xFFFFFFFFu, comic},
      {"expression, one past 4 GiB", 6316129, expression},
      {"key, one past its blob", 82595525, key},
      {"key, 0x80000000", 0x80000000u, key},
  };
  // Where unsigned long is wider than the design's 32 bits, its high bits count too.
  if (sizeof(unsigned long) > 4) {
    // Cut to 32 bits this capacity would be 1, a valid small store that throws nothing. That is
    // why these cases join the table just where unsigned long can carry them.
    const std::uint64_t wide = (std::uint64_t{1} << 32) + 1;
    cases.push_back({"comic, 2^32 + 1", wide, comic});
    cases.push_back({"expression, 2^32 + 1", wide, expression});
    cases.push_back({"key, 2^32 + 1", wide, key});
  }
  for (const Case& c : cases) {
    // The store is built inside `make`, so the exception has to come from its constructor. Wrapped
    // sizes would look harmless: 82595525 * 52 is 4 bytes past 4 GiB, and 0x80000000 * 52 has low
    // 32 bits of 0.
    EXPECT_THROW(c.make(static_cast<unsigned long>(c.records)), std::bad_alloc) << c.name;
  }

  using raruz::stores::BlockBytes;
  // The last argument is the largest size allowed, here the 32-bit maximum less the blob's 4-byte
  // count. 446648 * 9616 = 4294967168 fits under 4294967291; one more record would not.
  EXPECT_EQ(BlockBytes(446648, kComicRecord, 0xFFFFFFFFu - 4), 446648u * kComicRecord);
  EXPECT_EQ(BlockBytes(6316128, 680, 0xFFFFFFFFu), 6316128u * 680);
  // The key blob's header takes 24 bytes: 82595524 * 52 = 4294967248, and the limit is 4294967271.
  EXPECT_EQ(BlockBytes(82595524, 52, 0xFFFFFFFFu - 24), 82595524u * 52);
  EXPECT_EQ(BlockBytes(0, 52, 0xFFFFFFFFu - 24), 0u);
}

// The expression list feeds a blob of a 4-byte count and 680-byte records: it grows to
// the most records such a blob can carry and no further.
TEST(StoreFrame, ExpressionListStaysWithinItsBlob) {
  using raruz::stores::CheckBlobRoom;
  // 6316128 * 680 + 4 = 4294967044 still fits in 32 bits; the next record adds 680 and passes
  // 4294967295.
  EXPECT_NO_THROW(CheckBlobRoom(6316128, 680, 4));
  EXPECT_THROW(CheckBlobRoom(6316129, 680, 4), std::bad_alloc);
  // 2^40 * 680 is a multiple of 2^32, so a product kept in 32 bits would be 0 and seem to fit.
  EXPECT_THROW(CheckBlobRoom(std::uint64_t{1} << 40, 680, 4), std::bad_alloc);
}

TEST(ComicRemoveTemplate, ShiftsLaterRecordsDown) {
  ComicProbe store(4);
  for (int i = 0; i < 4; ++i) FillComicRecord(store, i, std::uint8_t(10 + i));
  // Filling the records did not count them. With the count at 0, index 1 would lie outside it and
  // RemoveTemplate would change nothing.
  store.m_nCount = 4;
  EXPECT_EQ(store.RemoveTemplate(1), 0);
  EXPECT_EQ(store.GetTotalSize(), 3);
  // The first bytes were 10, 11, 12, 13. Removing record 1 moves records 2 and 3 down one place,
  // which leaves 10, 12, 13 in the counted part.
  EXPECT_EQ(FirstByteOfComicRecord(store, 0), 10);
  EXPECT_EQ(FirstByteOfComicRecord(store, 1), 12);
  EXPECT_EQ(FirstByteOfComicRecord(store, 2), 13);

  EXPECT_EQ(store.RemoveTemplate(2), 0);  // the last record: nothing moves
  EXPECT_EQ(store.GetTotalSize(), 2);
  // The dropped record's bytes stay in the block; the count alone says that it is gone.
  EXPECT_EQ(FirstByteOfComicRecord(store, 2), 13);
}

TEST(ComicRemoveTemplate, IndexOutsideTheCountChangesNothing) {
  ComicProbe store(4);
  store.m_nCount = 2;
  // Index 2 equals the count and is the first one outside it. The result is 0, as for a real
  // removal, so a caller learns from the count whether a record went.
  for (const int i : {2, 5, -1, -100}) {
    EXPECT_EQ(store.RemoveTemplate(i), 0) << i;
    EXPECT_EQ(store.GetTotalSize(), 2) << i;
  }
}

TEST(ComicRemoveTemplate, CountFromABlobBeyondTheBlockFailsTheMove) {
  ComicProbe store(2);
  store.m_nCount = 1000000;  // as a hostile blob may leave it
  // Closing the gap would move 999999 records inside a block of 2, so the move's range check
  // refuses it and -1 comes back through RemoveTemplate.
  EXPECT_EQ(store.RemoveTemplate(0), -1);
  // Here the offset alone, 500000 * 9616 = 4808000000, passes 32 bits.
  EXPECT_EQ(store.RemoveTemplate(500000), -1);
}

TEST(ComicBlob, ImportSizeRules) {
  ComicProbe store(2);
  FillComicRecord(store, 0, 0x5A);
  // One byte longer than the largest blob a store of 2 takes, 4 + 2 * 9616 = 19236, so the
  // oversized length passed below is backed by real memory.
  std::vector<char> blob(4 + 2 * kComicRecord + 1, 0);
  const std::int32_t count = 2;
  std::memcpy(blob.data(), &count, 4);

  EXPECT_EQ(store.Import(nullptr, 100), 0);
  EXPECT_EQ(store.Import(blob.data(), 3), 0);
  EXPECT_EQ(store.Import(blob.data(), 4 + 2 * kComicRecord + 1), 0);
  // The refused imports must leave both count and block alone; the 0x5A byte would show a copy
  // made before the length was checked.
  EXPECT_EQ(store.GetTotalSize(), 0);
  EXPECT_EQ(FirstByteOfComicRecord(store, 0), 0x5A);

  EXPECT_EQ(store.Import(blob.data(), 4 + 2 * kComicRecord), 1);
  EXPECT_EQ(store.GetTotalSize(), 2);
  // The blob's records are all zero, so a 0 here proves that the block was overwritten.
  EXPECT_EQ(FirstByteOfComicRecord(store, 0), 0);
}

TEST(ComicBlob, RoundTripKeepsCountAndRecords) {
  ComicProbe source(4);
  for (int i = 0; i < 3; ++i) FillComicRecord(source, i, std::uint8_t(0x30 + i));
  source.m_nCount = 3;
  const std::vector<char> blob = ExportOf(source);
  ASSERT_EQ(blob.size(), 4 + 3 * kComicRecord);

  ComicProbe target(4);
  // Import takes a non-const pointer, hence the cast; the last comparison below also shows that
  // the source blob still matches.
  ASSERT_EQ(target.Import(const_cast<char*>(blob.data()), blob.size()), 1);
  EXPECT_EQ(target.GetTotalSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FirstByteOfComicRecord(target, i), 0x30 + i);
  EXPECT_EQ(ExportOf(target), blob);
}

// A blob's count is kept as it came; the blob exported afterwards holds only the
// records in the block and says so, and is written within the length reported.
TEST(ComicBlob, ExportAfterAnOversizedCountStaysWithinItsLength) {
  for (const std::int32_t count : {1000, -7}) {
    ComicProbe store(2);
    // The blob carries one record whatever its count says. Import accepts that, since it checks
    // the length against the block and not against the count.
    std::vector<char> blob(4 + kComicRecord, 0);
    std::memcpy(blob.data(), &count, 4);
    ASSERT_EQ(store.Import(blob.data(), blob.size()), 1);
    EXPECT_EQ(store.GetTotalSize(), count);

    unsigned long size = 0;
    store.Export(nullptr, size);
    // A count of 1000 is cut to the 2 records of the block, not to the 1 the blob brought; -7
    // counts as no records.
    const std::uint32_t expected_records = count > 0 ? 2 : 0;
    ASSERT_EQ(size, 4 + expected_records * kComicRecord);
    // The 16 extra bytes are a guard: Export gets the length without them, and they must still
    // hold 0x77 afterwards.
    std::vector<char> out(size + 16, '\x77');
    store.Export(out.data(), size);
    std::int32_t written = 0;
    std::memcpy(&written, out.data(), 4);
    EXPECT_EQ(written, std::int32_t(expected_records));
    for (std::size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], '\x77') << "wrote past the blob";
  }
}

// Fills the name and one morph target from the GUID, so that templates differ in more than their
// first field: GUID 100 gives "t100" and 300.
_JXDOMemExpressionTemplateEx ExtendedTemplate(std::uint32_t guid) {
  _JXDOMemExpressionTemplateEx t{};
  t.GUID = guid;
  std::snprintf(t.Name, sizeof t.Name, "t%u", guid);
  t.Data.DeformCount = 2;
  t.Data.MorphTarget[3] = std::uint16_t(guid * 3);
  return t;
}

// Count and records are separate arguments so that a blob can claim more than it carries. GUIDs
// start at 100, which tells the blob's templates from the store's own 1 and 2.
std::vector<char> ExpressionBlob(std::int32_t count, std::size_t records) {
  std::vector<char> blob(4 + records * 680, 0);
  std::memcpy(blob.data(), &count, 4);
  for (std::size_t i = 0; i < records; ++i) {
    const auto t = ExtendedTemplate(std::uint32_t(100 + i));
    std::memcpy(blob.data() + 4 + i * 680, &t, 680);
  }
  return blob;
}

TEST(ExpressionBlob, RoundTripKeepsTheListInOrder) {
  CJXDOMemExpression source;
  for (std::uint32_t g = 1; g <= 3; ++g) source.m_TemplateExList.push_back(ExtendedTemplate(g));
  // The count is a field of its own beside the list, and push_back does not raise it.
  source.m_nCount = 3;
  const std::vector<char> blob = ExportOf(source);
  ASSERT_EQ(blob.size(), 4u + 3 * 680);

  CJXDOMemExpression target(1);  // the list is not limited by the block
  ASSERT_EQ(target.Import(const_cast<char*>(blob.data()), blob.size()), 1);
  ASSERT_EQ(target.GetTotalSize(), 3);
  ASSERT_EQ(target.m_TemplateExList.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(&target.m_TemplateExList[i], &source.m_TemplateExList[i], 680), 0);
  }
  EXPECT_EQ(ExportOf(target), blob);
}

TEST(ExpressionBlob, CountAboveTheListIsLimitedOnExport) {
  CJXDOMemExpression store;
  store.m_TemplateExList.push_back(ExtendedTemplate(9));
  store.m_nCount = 5;  // raised by the plain family
  // Export writes the smaller of count and list length: 5 claimed, 1 present, so 4 + 680 bytes.
  EXPECT_EQ(ExportOf(store).size(), 4u + 680);
}

TEST(ExpressionBlob, ImportRules) {
  struct Case {
    const char* name;
    std::int32_t count;
    std::size_t records;
    std::size_t cut;  // bytes removed from the end of the blob
    int result;
    int count_after;  // -1: the store keeps its two templates
  };
  const Case cases[] = {
      {"zero count empties", 0, 0, 0, 1, 0},
      {"negative count empties", -5, 0, 0, 1, 0},
      {"two records", 2, 2, 0, 1, 2},
      {"blob one byte short of its count", 2, 2, 1, 0, -1},
      {"count far beyond the blob", 1000000, 1, 0, 0, -1},
      {"shorter than the count word", 1, 0, 2, 0, -1},
  };
  for (const Case& c : cases) {
    CJXDOMemExpression store;
    store.m_TemplateExList = {ExtendedTemplate(1), ExtendedTemplate(2)};
    store.m_nCount = 2;
    std::vector<char> blob = ExpressionBlob(c.count, c.records);
    // Just the length passed is shortened. For two records less one byte it is 1363 where the
    // count needs 1364, and the import is refused before the old list is touched.
    EXPECT_EQ(store.Import(blob.data(), blob.size() - c.cut), c.result) << c.name;
    if (c.count_after < 0) {
      EXPECT_EQ(store.GetTotalSize(), 2) << c.name;
      ASSERT_EQ(store.m_TemplateExList.size(), 2u) << c.name;
      EXPECT_EQ(store.m_TemplateExList[0].GUID, 1u) << c.name;
    } else {
      EXPECT_EQ(store.GetTotalSize(), c.count_after) << c.name;
      EXPECT_EQ(store.m_TemplateExList.size(), std::size_t(c.count_after)) << c.name;
    }
  }
  CJXDOMemExpression store;
  store.m_nCount = 7;
  // A null blob is a success that changes nothing here, whereas the comic and key stores return 0
  // for it.
  EXPECT_EQ(store.Import(nullptr, 50), 1);
  EXPECT_EQ(store.GetTotalSize(), 7);
}

TEST(KeyBlob, RoundTripKeepsListsSelectionAndReservedWord) {
  CJXDOMemKey source;
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  // Appending ignores the position, so 30, 10, 20 land in slots 0, 1, 2 in that order.
  for (const std::uint32_t pos : {30u, 10u, 20u}) {
    e.SampleID = pos;
    e.Value3 = float(pos) / 4;
    ASSERT_EQ(source.SetKey(source.InsertKey(-1), &e), 0);
  }
  // Frees the key at 10. The key list now runs 0, 2 and the free list starts at slot 1, so the
  // blob has to carry links that are not simply consecutive.
  source.DeleteKey(1);
  source.Select(5, 25);
  source.m_dwReserved = 0xCAFEF00D;
  const std::vector<char> blob = ExportOf(source);
  ASSERT_EQ(blob.size(), 24u + source.m_dwBufferSize);

  CJXDOMemKey target;
  ASSERT_EQ(target.Import(const_cast<char*>(blob.data()), blob.size()), 1);
  EXPECT_EQ(target.m_nKeyTotal, source.m_nKeyTotal);
  EXPECT_EQ(target.m_nHead, source.m_nHead);
  EXPECT_EQ(target.m_nFree, source.m_nFree);
  EXPECT_EQ(target.m_dwReserved, 0xCAFEF00Du);
  EXPECT_EQ(target.m_dwSelStart, 5u);
  EXPECT_EQ(target.m_dwSelEnd, 25u);
  EXPECT_EQ(target.GetTotalSize(), 2u);
  EXPECT_EQ(std::memcmp(target.m_pBuffer, source.m_pBuffer, source.m_dwBufferSize), 0);
}

TEST(KeyBlob, ImportGrowsASmallerStoreAndKeepsItsMaxCount) {
  CJXDOMemKey source(3000);
  const std::vector<char> blob = ExportOf(source);
  CJXDOMemKey target(16);
  ASSERT_EQ(target.Import(const_cast<char*>(blob.data()), blob.size()), 1);
  // The block grows from 16 to 3000 slots because the blob brings the whole block of its source,
  // though no slot in it is used.
  EXPECT_EQ(target.m_dwBufferSize, 3000u * 52);
  EXPECT_EQ(target.GetKeyTotal(), 3000u);
  EXPECT_EQ(target.InsertKey(-1), 0);
}

TEST(KeyBlob, ImportRefusesNullAndShortBlobs) {
  CJXDOMemKey store(8);
  // One byte short of the 24-byte header. The bytes are 1, so a header copied in part would change
  // the slot total and free list checked below.
  std::vector<char> blob(23, 1);
  EXPECT_EQ(store.Import(nullptr, 100), 0);
  EXPECT_EQ(store.Import(blob.data(), blob.size()), 0);
  EXPECT_EQ(store.GetKeyTotal(), 8u);
  EXPECT_EQ(store.m_nFree, 0);
}

// A smaller blob leaves the bytes behind it as they were.
TEST(KeyBlob, ImportOfASmallerTrackKeepsTheRestOfTheBlock) {
  CJXDOMemKey small(4);
  const std::vector<char> blob = ExportOf(small);
  CJXDOMemKey store(8);
  const std::vector<std::uint8_t> before(store.m_pBuffer, store.m_pBuffer + store.m_dwBufferSize);
  ASSERT_EQ(store.Import(const_cast<char*>(blob.data()), blob.size()), 1);
  EXPECT_EQ(store.GetKeyTotal(), 4u);
  // Slots 4 to 7, bytes 208 to 415, lie behind the imported ones. The slot total falls to 4 while
  // the block keeps its 8 slots.
  EXPECT_EQ(std::memcmp(store.m_pBuffer + 4 * 52, before.data() + 4 * 52, 4 * 52), 0);
  EXPECT_EQ(store.m_dwBufferSize, 8u * 52);
}

// `change` must alter something that Export writes, or the checks for a difference fail. It runs
// first on a copy and later on the source, so sharing shows in either direction.
template <class Store>
void ExpectIndependentCopies(Store& source, auto change) {
  {
    Store copy(source);
    EXPECT_NE(copy.m_pBuffer, source.m_pBuffer);
    EXPECT_EQ(ExportOf(copy), ExportOf(source));
    change(copy);
    EXPECT_NE(ExportOf(copy), ExportOf(source));
  }  // the copy's destructor must leave the source's block alone
  // Starts with one record, so the assignment has to take over the source's larger size as well as
  // its contents.
  Store assigned(1);
  assigned = source;
  EXPECT_EQ(ExportOf(assigned), ExportOf(source));
  Store& alias = assigned;
  // Self-assignment: an operator that released its own block before copying would lose the
  // contents compared next.
  assigned = alias;
  EXPECT_EQ(ExportOf(assigned), ExportOf(source));
  change(source);
  EXPECT_NE(ExportOf(assigned), ExportOf(source));
}

TEST(StoreCopies, AreDeepAndIndependent) {
  ComicProbe comic(3);
  FillComicRecord(comic, 0, 1);
  // Without a count of 1 the changed record would not be exported and the change would stay
  // invisible.
  comic.m_nCount = 1;
  ExpectIndependentCopies(comic, [](ComicProbe& s) { FillComicRecord(s, 0, 99); });

  CJXDOMemExpression expression;
  expression.m_TemplateExList.push_back(ExtendedTemplate(4));
  expression.m_nCount = 1;
  // Changes the list and not the block, since the expression blob is made from the list.
  ExpectIndependentCopies(expression, [](CJXDOMemExpression& s) { s.m_TemplateExList[0].GUID++; });

  CJXDOMemKey key(32);
  key.InsertKey(-1);
  key.m_dwReserved = 3;
  ExpectIndependentCopies(key, [](CJXDOMemKey& s) { s.InsertKey(-1); });
}

}  // namespace
