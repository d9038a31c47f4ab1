// Memory systems: handle values, placement over regions, bad handles, zero-filling,
// the folder's life, the safe folder, and the sweep at destruction.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>

#include "mmf/mmf_system.h"
#include "mmf/mmf_test_support.h"

namespace {

using raruz::test::FailingCalls;
using raruz::test::ListNames;

std::uint32_t Handle(std::uint32_t region_part, std::uint32_t slot_part) {
  return (region_part << 16) | slot_part;
}

class SystemTest : public ::testing::Test {
 protected:
  std::string Dir() const {
    return scope_.dir().kvtmp() + static_cast<char>(std::filesystem::path::preferred_separator);
  }
  std::size_t FileCount() const { return ListNames(Dir()).size(); }

  std::uint32_t AllocOk(CKVMMFSys& sys, std::uint32_t size) {
    std::uint32_t h = 0;
    EXPECT_TRUE(sys.Alloc(size, &h)) << size;
    EXPECT_TRUE(sys.IsConsistent());
    return h;
  }

  raruz::test::TmpdirScope scope_;  // before the systems, which read TMPDIR when built
};

TEST_F(SystemTest, HandlesNameRegionAndSlotPlusOne) {
  CKVMMFSys sys;
  EXPECT_EQ(std::string(sys.Folder()), Dir());
  EXPECT_EQ(AllocOk(sys, 131072), 65537u);
  EXPECT_EQ(AllocOk(sys, 1), Handle(1, 3));
  EXPECT_EQ(sys.GetSize(65537), 131072u);
  EXPECT_EQ(sys.GetSize(Handle(1, 3)), 65536u);

  const std::uint32_t single = AllocOk(sys, kMMFShareSize + 1);
  EXPECT_EQ(single, Handle(2, 1));
  EXPECT_EQ(sys.GetSize(single), kMMFShareSize + 1);
  EXPECT_EQ(sys.Total(), 2 * kMMFShareSize + 1);
  EXPECT_EQ(FileCount(), 2u);
  // A request of up to 64 MiB never goes to the single region.
  EXPECT_EQ(AllocOk(sys, kMMFShareSize - 65536 * 3), Handle(1, 4));
  EXPECT_EQ(AllocOk(sys, 65536), Handle(3, 1));
}

TEST_F(SystemTest, NewSharedRegionOnlyWhenNoRunFits) {
  CKVMMFSys sys;
  std::vector<std::uint32_t> handles;
  for (std::uint32_t i = 0; i < kMMFSlotCount; ++i) handles.push_back(AllocOk(sys, 65536));
  for (std::uint32_t i = 0; i < kMMFSlotCount; i += 2) sys.Free(handles[i]);
  EXPECT_EQ(sys.RegionCount(), 1u);
  EXPECT_EQ(AllocOk(sys, 131072), Handle(2, 1));  // 512 slots free, but scattered
  EXPECT_EQ(AllocOk(sys, 65536), Handle(1, 1));    // the first region still comes first
  EXPECT_EQ(sys.RegionCount(), 2u);
}

TEST_F(SystemTest, HandlesThatNameNoBlockDoNothing) {
  CKVMMFSys sys;
  const std::uint32_t live = AllocOk(sys, 131072);
  const std::uint32_t freed = AllocOk(sys, 1);
  sys.Free(freed);
  auto* p = static_cast<std::uint8_t*>(sys.Lock(live));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x33, 131072);
  sys.Unlock(live);

  const std::uint32_t bad[] = {
      0,                    // no block
      0x10000,              // region part 1, slot part 0
      freed,                // freed block
      Handle(1, 2),         // inside the live block, not its first slot
      Handle(2, 1),         // region past the table
      Handle(0x3FFF, 1),    // highest region part
      Handle(1, 1025),      // slot past the region
      Handle(1, 0xFFFF),    // highest slot part
      0x0000FFFF,           // region part 0
  };
  for (const std::uint32_t h : bad) {
    EXPECT_EQ(sys.Lock(h), nullptr) << std::hex << h;
    sys.Unlock(h);
    EXPECT_EQ(sys.GetSize(h), 0u) << std::hex << h;
    sys.Free(h);
    EXPECT_TRUE(sys.IsConsistent());
  }
  EXPECT_EQ(sys.RegionCount(), 1u);
  EXPECT_EQ(sys.GetSize(live), 131072u);
  p = static_cast<std::uint8_t*>(sys.Lock(live));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[131071], 0x33);
  sys.Unlock(live);
}

TEST_F(SystemTest, SingleRegionIgnoresHandlesWithAnotherSlot) {
  CKVMMFSys sys;
  const std::uint32_t single = AllocOk(sys, kMMFShareSize + 4096);
  sys.Free(single + 1);  // the same region with slot part 2
  EXPECT_EQ(sys.GetSize(single), kMMFShareSize + 4096);
  EXPECT_EQ(sys.Lock(single + 1), nullptr);
  sys.Free(single);
  EXPECT_EQ(sys.RegionCount(), 0u);
}

TEST_F(SystemTest, LastFreeRemovesFileAndFolderAndHandlesRecur) {
  CKVMMFSys sys;
  const std::uint32_t h = AllocOk(sys, 65536);
  EXPECT_EQ(FileCount(), 1u);
  sys.Free(h);
  EXPECT_EQ(sys.Total(), 0u);
  EXPECT_FALSE(raruz::test::Exists(Dir()));
  EXPECT_EQ(AllocOk(sys, 300000), h);  // table entry 0 again, slot 0 again
  EXPECT_EQ(FileCount(), 1u);

  // A folder that still holds someone's file stays.
  std::ofstream(Dir() + "other.dat") << "x";
  sys.Free(h);
  EXPECT_EQ(ListNames(Dir()), std::vector<std::string>{"other.dat"});
}

TEST_F(SystemTest, FreedRegionPlaceIsReusedFirst) {
  CKVMMFSys sys;
  const std::uint32_t a = AllocOk(sys, kMMFShareSize);
  const std::uint32_t b = AllocOk(sys, kMMFShareSize);
  EXPECT_EQ(b, Handle(2, 1));
  sys.Free(a);
  EXPECT_EQ(AllocOk(sys, kMMFShareSize + 1), Handle(1, 1));
  EXPECT_EQ(AllocOk(sys, 1), Handle(3, 1));
}

TEST_F(SystemTest, FailedBackingLeavesTableAndFolderUnchanged) {
  CKVMMFSys sys;
  const std::uint32_t h = AllocOk(sys, kMMFShareSize);
  {
    FailingCalls disk_full(FailingCalls::kReserve);
    std::uint32_t out = 1234;
    EXPECT_FALSE(sys.Alloc(1, &out));
    EXPECT_EQ(out, 1234u);  // written only on success
    EXPECT_FALSE(sys.Alloc(kMMFShareSize + 1, &out));
  }
  EXPECT_EQ(FileCount(), 1u);
  EXPECT_EQ(sys.RegionCount(), 1u);
  EXPECT_TRUE(sys.IsConsistent());
  sys.Free(h);
}

TEST_F(SystemTest, FullTableRefusesAndTheNextSystemServes) {
  std::array<CKVMMFSys, 2> systems{CKVMMFSys(2), CKVMMFSys(2)};
  EXPECT_EQ(AllocOk(systems[0], kMMFShareSize), Handle(1, 1));
  EXPECT_EQ(AllocOk(systems[0], kMMFShareSize + 1), Handle(2, 1));
  std::uint32_t refused = 99;
  EXPECT_FALSE(systems[0].Alloc(1, &refused));
  EXPECT_FALSE(systems[0].Alloc(kMMFShareSize + 1, &refused));
  EXPECT_EQ(refused, 99u);
  EXPECT_EQ(FileCount(), 2u);  // the refusal made no file

  // MMFAlloc passes the request on to the next system, which names itself in the handle.
  std::uint32_t passed = 0;
  EXPECT_TRUE(raruz::mmf::AllocZeroed(systems, 65536, &passed));
  EXPECT_EQ(passed, (1u << 30) | Handle(1, 1));
  EXPECT_EQ(systems[1].GetSize(passed), 65536u);
}

TEST_F(SystemTest, AllocZeroedFillsReusedSlotsWithZero) {
  std::array<CKVMMFSys, 4> systems;
  std::uint32_t keep = 0, dirty = 0, fresh = 0;
  ASSERT_TRUE(raruz::mmf::AllocZeroed(systems, 65536, &keep));  // keeps the region alive
  ASSERT_TRUE(raruz::mmf::AllocZeroed(systems, 200000, &dirty));
  auto* p = static_cast<std::uint8_t*>(systems[0].Lock(dirty));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xFF, systems[0].GetSize(dirty));
  systems[0].Unlock(dirty);
  systems[0].Free(dirty);

  ASSERT_TRUE(raruz::mmf::AllocZeroed(systems, 150000, &fresh));
  EXPECT_EQ(fresh, dirty);  // the same slots again
  auto* q = static_cast<std::uint8_t*>(systems[0].Lock(fresh));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(std::all_of(q, q + 150000, [](std::uint8_t b) { return b == 0; }));
  systems[0].Unlock(fresh);

  std::uint32_t untouched = 777;
  EXPECT_FALSE(raruz::mmf::AllocZeroed(systems, 0, &untouched));
  EXPECT_EQ(untouched, 777u);
}

TEST_F(SystemTest, AllocZeroedWithAFailedLockKeepsTheBlockForTheCaller) {
  std::array<CKVMMFSys, 4> systems;
  std::uint32_t h = 0;
  {
    FailingCalls no_map(FailingCalls::kMap);
    EXPECT_FALSE(raruz::mmf::AllocZeroed(systems, 65536, &h));
  }
  EXPECT_EQ(h, 65537u);
  EXPECT_EQ(systems[0].GetSize(h), 65536u);
  // The failed lock was balanced: the next lock maps again.
  void* p = systems[0].Lock(h);
  EXPECT_NE(p, nullptr);
  systems[0].Unlock(h);
  EXPECT_FALSE(raruz::test::IsMapped(p));
  systems[0].Free(h);
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(SystemTest, TemporaryPathTooLongFailsCleanly) {
  // A folder name of 250 bytes fits; its backing file names (15 bytes more) do not.
  const std::string& scratch = scope_.dir().path();
  if (scratch.size() >= 240) GTEST_SKIP() << "working directory too deep";
  const std::string base = (std::filesystem::path(scratch) / std::string(242 - scratch.size(), 'd')).string();
  ASSERT_TRUE(std::filesystem::create_directory(base));
  raruz::test::SetTempPathVariable(base);
  CKVMMFSys near_limit;
  const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
  EXPECT_EQ(std::string(near_limit.Folder()), base + sep + "KVTmp" + sep);
  std::uint32_t h = 5;
  EXPECT_FALSE(near_limit.Alloc(1, &h));
  EXPECT_EQ(h, 5u);
  EXPECT_TRUE(ListNames(base + "/KVTmp").empty());

  raruz::test::SetTempPathVariable((std::filesystem::path(scope_.dir().path()) / std::string(300, 'x')).string());
  CKVMMFSys too_long;
  EXPECT_STREQ(too_long.Folder(), "");
  EXPECT_FALSE(too_long.Alloc(1, &h));
}

// Where the backing files cannot be locked, a failed creation leaves nothing: no sweep
// could remove a file it cannot lock. Only a lock held elsewhere is worth another name.
TEST_F(SystemTest, BackingFilesThatCannotBeLockedAreDeleted) {
  struct Case {
    int error;
    int most_tries;
  };
  const auto& os = raruz::platform::OsErrors();
  const Case cases[] = {{os.no_locks, 1}, {os.access_denied, 1}, {os.invalid, 1}, {os.lock_held, 1 << 20}};
  for (const auto& c : cases) {
    {
      FailingCalls no_locks(FailingCalls::kLock, c.error);
      CKVMMFSys sys;
      std::uint32_t h = 0;
      EXPECT_FALSE(sys.Alloc(1, &h)) << c.error;
      EXPECT_FALSE(sys.Alloc(kMMFShareSize + 1, &h)) << c.error;
      // Each of the two allocations tries at most this often.
      EXPECT_LE(FailingCalls::LockCalls(), 2 * c.most_tries) << c.error;
      EXPECT_EQ(ListNames(Dir()), std::vector<std::string>{}) << c.error;
    }
    std::uint32_t h = 0;
    CKVMMFSys sys;
    EXPECT_TRUE(sys.Alloc(1, &h)) << "with locks again, after " << c.error;
  }
}

TEST_F(SystemTest, DestructionDeletesLiveBackingFiles) {
  {
    CKVMMFSys sys;
    AllocOk(sys, 65536);
    AllocOk(sys, kMMFShareSize + 1);
    void* p = sys.Lock(65537);  // still locked at destruction
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FileCount(), 2u);
  }
  // No stray file was found, so the emptied folder stays.
  EXPECT_TRUE(raruz::test::Exists(Dir()));
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(SystemTest, SweepOfOneSystemSparesAnotherSystemsFiles) {
  CKVMMFSys user;
  const std::uint32_t h = AllocOk(user, 65536);
  {
    CKVMMFSys other;
    AllocOk(other, 1);
  }
  EXPECT_EQ(FileCount(), 1u);
  auto* p = static_cast<std::uint8_t*>(user.Lock(h));
  ASSERT_NE(p, nullptr);
  p[0] = 1;
  user.Unlock(h);
}

}  // namespace
