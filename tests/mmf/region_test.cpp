// Regions: slot counts, first-fit placement, lock counting and views, the single
// region's one block, and the backing file's life.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <vector>

#include "mmf/mmf_region.h"
#include "mmf/mmf_test_support.h"

RARUZ_TEST_PROCESS_TMPDIR()

namespace {

using raruz::test::FailingCalls;
using raruz::test::IsMapped;
using raruz::test::ListNames;

class RegionTest : public ::testing::Test {
 protected:
  std::string Dir() const {
    return scope_.dir().kvtmp() + static_cast<char>(std::filesystem::path::preferred_separator);
  }

  std::unique_ptr<CKVMMFShare> NewShare() {
    auto region = std::make_unique<CKVMMFShare>();
    EXPECT_TRUE(region->CreateBacking(Dir().c_str(), "KV_", kMMFShareSize));
    return region;
  }

  // A backed region of either kind holding one block of one slot's size.
  std::unique_ptr<CKVMMFObj> NewWithBlock(bool share, std::uint32_t* slot) {
    std::unique_ptr<CKVMMFObj> region;
    if (share) {
      region = NewShare();
    } else {
      region = std::make_unique<CKVMMFUnShare>();
      EXPECT_TRUE(region->CreateBacking(Dir().c_str(), "KV_", kMMFSlotSize));
    }
    EXPECT_TRUE(region->Alloc(kMMFSlotSize, slot));
    return region;
  }

  std::uint32_t AllocOk(CKVMMFShare& region, std::uint32_t size) {
    std::uint32_t slot = 0xDEAD;
    EXPECT_TRUE(region.Alloc(size, &slot)) << "size " << size;
    EXPECT_TRUE(region.IsConsistent());
    return slot;
  }

  raruz::test::TmpdirScope scope_;
};

TEST(RegionSlots, RequestSizesRoundUpToWholeSlots) {
  const struct {
    std::uint32_t size, slots;
  } cases[] = {{0, 1},      {1, 1},      {65536, 1},      {65537, 2},
               {131072, 2}, {131073, 3}, {67108863, 1024}, {67108864, 1024}};
  for (const auto& c : cases) EXPECT_EQ(MMFSlotsFor(c.size), c.slots) << c.size;
}

TEST_F(RegionTest, FirstFitTakesTheLowestFreeRun) {
  auto r = NewShare();
  EXPECT_EQ(AllocOk(*r, 65536), 0u);
  EXPECT_EQ(AllocOk(*r, 65536), 1u);
  EXPECT_EQ(AllocOk(*r, 65536), 2u);
  bool empty = true;
  r->Free(1, &empty);
  EXPECT_FALSE(empty);
  EXPECT_EQ(AllocOk(*r, 65536), 1u);
  EXPECT_EQ(AllocOk(*r, 131072), 3u);
  EXPECT_EQ(r->GetSize(3), 131072u);
  EXPECT_EQ(r->GetSize(4), 0u);  // inside the block, not its first slot

  // Blocks at 0 and 2 only: a two-slot request skips the single gap at 1.
  auto g = NewShare();
  AllocOk(*g, 1);
  AllocOk(*g, 1);
  AllocOk(*g, 1);
  g->Free(1, &empty);
  EXPECT_EQ(AllocOk(*g, 65537), 3u);
}

TEST_F(RegionTest, ScatteredFreeSlotsRefuseALargerRun) {
  auto r = NewShare();
  for (std::uint32_t s = 0; s < kMMFSlotCount; ++s) ASSERT_EQ(AllocOk(*r, 1), s);
  std::uint32_t slot = 77;
  EXPECT_FALSE(r->Alloc(1, &slot));
  for (std::uint32_t s = 0; s < kMMFSlotCount; s += 2) {
    bool empty = true;
    r->Free(s, &empty);
    EXPECT_FALSE(empty);
  }
  EXPECT_TRUE(r->IsConsistent());
  EXPECT_FALSE(r->Alloc(65537, &slot));  // 512 slots free, no two adjacent
  EXPECT_EQ(slot, 77u);                  // nothing stored on refusal
  EXPECT_EQ(AllocOk(*r, 65536), 0u);
}

TEST_F(RegionTest, WholeRegionRequestNeedsAnEmptyRegion) {
  auto r = NewShare();
  EXPECT_EQ(AllocOk(*r, kMMFShareSize), 0u);
  EXPECT_EQ(r->GetSize(0), kMMFShareSize);
  bool empty = false;
  r->Free(0, &empty);
  EXPECT_TRUE(empty);
  AllocOk(*r, 1);
  std::uint32_t slot = 0;
  EXPECT_FALSE(r->Alloc(kMMFShareSize, &slot));
}

TEST_F(RegionTest, FreeReportsEmptyOnlyForTheLastBlock) {
  auto r = NewShare();
  AllocOk(*r, 131072);  // slots 0-1
  AllocOk(*r, 1);       // slot 2
  // Slots that start no block: nothing is freed and nothing is reported.
  for (std::uint32_t bad : {1u, 3u, 1023u, 1024u, 0xFFFFFFFFu}) {
    bool empty = true;
    r->Free(bad, &empty);
    EXPECT_TRUE(empty) << bad;
    EXPECT_EQ(r->Lock(bad), nullptr) << bad;
    r->Unlock(bad);
    EXPECT_EQ(r->GetSize(bad), 0u) << bad;
  }
  EXPECT_EQ(r->GetSize(0), 131072u);
  bool empty = true;
  r->Free(0, &empty);
  EXPECT_FALSE(empty);
  r->Free(2, &empty);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(r->IsConsistent());
}

TEST_F(RegionTest, ViewLivesFromFirstLockToLastUnlock) {
  auto r = NewShare();
  AllocOk(*r, 1);
  const std::uint32_t slot = AllocOk(*r, 131072);
  auto* a = static_cast<std::uint8_t*>(r->Lock(slot));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(r->Lock(slot), a);
  std::memset(a, 0x5A, 131072);
  r->Unlock(slot);
  EXPECT_TRUE(IsMapped(a));
  EXPECT_EQ(a[131071], 0x5A);
  r->Unlock(slot);
  EXPECT_FALSE(IsMapped(a));
  EXPECT_TRUE(r->IsConsistent());

  // The view covers the block's own slots: what was written is there at the next lock,
  // and the neighbouring block at slot 0 saw none of it.
  auto* again = static_cast<std::uint8_t*>(r->Lock(slot));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[131071], 0x5A);
  auto* first = static_cast<std::uint8_t*>(r->Lock(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[65535], 0);
  r->Unlock(0);
  r->Unlock(slot);
}

TEST_F(RegionTest, FreeingALockedBlockUnmapsIt) {
  auto r = NewShare();
  const std::uint32_t slot = AllocOk(*r, 65536);
  void* p = r->Lock(slot);
  ASSERT_NE(p, nullptr);
  r->Lock(slot);
  bool empty = false;
  r->Free(slot, &empty);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(IsMapped(p));
  r->Unlock(slot);  // the block is gone: nothing happens
  EXPECT_TRUE(r->IsConsistent());
}

TEST_F(RegionTest, FailedLockIsCountedUntilUnlocked) {
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared region" : "single region");
    std::uint32_t slot = 0;
    auto r = NewWithBlock(share, &slot);
    {
      FailingCalls no_map(FailingCalls::kMap);
      EXPECT_EQ(r->Lock(slot), nullptr);
    }
    // The count is 1 without a view: the next lock maps nothing and gives null again.
    EXPECT_EQ(r->Lock(slot), nullptr);
    r->Unlock(slot);
    r->Unlock(slot);
    void* p = r->Lock(slot);
    EXPECT_NE(p, nullptr);
    r->Unlock(slot);
    EXPECT_FALSE(IsMapped(p));
  }
}

TEST_F(RegionTest, UnlockWithoutALockChangesNothing) {
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared region" : "single region");
    std::uint32_t slot = 0;
    auto r = NewWithBlock(share, &slot);
    r->Unlock(slot);
    r->Unlock(slot);
    void* p = r->Lock(slot);
    ASSERT_NE(p, nullptr);
    r->Unlock(slot);
    EXPECT_FALSE(IsMapped(p));
    if (share) {
      EXPECT_TRUE(static_cast<CKVMMFShare&>(*r).IsConsistent());
    }
  }
}

// A fresh block still reads as the zeros of the reserved file, so MMFAlloc may skip
// zeroing it: any slot that a view once covered makes the whole block not fresh.
TEST_F(RegionTest, BlockIsFreshOnlyWhileNoViewCoveredAnyOfItsSlots) {
  auto r = NewShare();
  const std::uint32_t a = AllocOk(*r, 65536);  // slot 0
  const std::uint32_t b = AllocOk(*r, 65536);  // slot 1
  {
    FailingCalls no_map(FailingCalls::kMap);
    EXPECT_EQ(r->Lock(a), nullptr);  // no view came about: still fresh
  }
  r->Unlock(a);
  EXPECT_TRUE(r->IsFresh(a));
  auto* p = static_cast<std::uint8_t*>(r->Lock(b));
  ASSERT_NE(p, nullptr);
  p[0] = 0xEE;
  r->Unlock(b);
  EXPECT_FALSE(r->IsFresh(b));
  EXPECT_TRUE(r->IsFresh(a));

  bool empty = false;
  r->Free(a, &empty);
  r->Free(b, &empty);
  // Slot 0 was never under a view, slot 1 was: the block over both is not fresh.
  EXPECT_EQ(AllocOk(*r, 131072), 0u);
  EXPECT_FALSE(r->IsFresh(0));
  EXPECT_FALSE(r->IsFresh(1));  // not a block's first slot
}

TEST_F(RegionTest, SingleRegionServesOneBlockOfItsSize) {
  constexpr std::uint32_t kSize = kMMFShareSize + 1;
  CKVMMFUnShare r;
  ASSERT_TRUE(r.CreateBacking(Dir().c_str(), "KV_", kSize));
  std::uint32_t slot = 5;
  EXPECT_FALSE(r.Alloc(kSize + 1, &slot));
  EXPECT_EQ(slot, 0xFFFFFFFFu);
  EXPECT_TRUE(r.Alloc(kSize, &slot));
  EXPECT_EQ(slot, 0u);
  EXPECT_FALSE(r.Alloc(1, &slot));
  EXPECT_EQ(slot, 0xFFFFFFFFu);
  EXPECT_EQ(r.GetSize(0), kSize);
  EXPECT_EQ(r.GetSize(1), 0u);
  EXPECT_EQ(r.Lock(1), nullptr);

  auto* p = static_cast<std::uint8_t*>(r.Lock(0));
  ASSERT_NE(p, nullptr);
  p[kSize - 1] = 9;  // the last byte is backed
  // A slot other than 0 was never handed out: it frees nothing.
  bool empty = false;
  r.Free(1, &empty);
  EXPECT_FALSE(empty);
  EXPECT_TRUE(IsMapped(p));
  r.Free(0, &empty);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(IsMapped(p));
}

TEST_F(RegionTest, BackingFileLivesWithTheRegion) {
  const std::string dir = Dir();
  auto r = std::make_unique<CKVMMFShare>();
  ASSERT_TRUE(r->CreateBacking(dir.c_str(), "KV_", kMMFShareSize));
  const auto names = ListNames(dir);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(raruz::test::IsBackingName(names[0])) << names[0];
  EXPECT_EQ(std::filesystem::file_size(dir + names[0]), kMMFShareSize);
  r.reset();
  EXPECT_TRUE(ListNames(dir).empty());
}

TEST_F(RegionTest, BackingFailuresLeaveNoFileBehind) {
  const std::string dir = Dir();
  CKVMMFShare no_dir, no_prefix;
  EXPECT_FALSE(no_dir.CreateBacking("", "KV_", kMMFShareSize));
  EXPECT_FALSE(no_prefix.CreateBacking(dir.c_str(), "", kMMFShareSize));
  EXPECT_FALSE(no_dir.CreateBacking(nullptr, "KV_", kMMFShareSize));
  {
    auto full = std::make_unique<CKVMMFShare>();
    FailingCalls disk_full(FailingCalls::kReserve);
    EXPECT_FALSE(full->CreateBacking(dir.c_str(), "KV_", kMMFShareSize));
    EXPECT_EQ(ListNames(dir).size(), 1u);  // kept until the region goes
    full.reset();
    EXPECT_TRUE(ListNames(dir).empty());
  }
}

}  // namespace
