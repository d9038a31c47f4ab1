// The scoped lock of one block over the library's own memory systems: it holds one lock
// for its lifetime, falls back to the caller's pointer when the block cannot be mapped,
// and releases the failed lock too.
#include <gtest/gtest.h>

#include <cstdint>

#include "mmf/mmf_memory.h"
#include "mmf/mmf_test_support.h"

namespace {

using raruz::test::FailingCalls;
using raruz::test::IsMapped;

TEST(MMFSmartLock, HoldsOneLockAndReleasesAFailedOne) {
  std::uint32_t h = 0;
  ASSERT_TRUE(MMFAlloc(65536, &h));
  std::uint8_t fallback = 0;
  std::uint8_t* seen = nullptr;
  {
    const CKVMMFSmartLock lock(h);
    seen = lock.GetPtr(&fallback);
    ASSERT_NE(seen, &fallback);
    ASSERT_NE(seen, nullptr);
    seen[65535] = 0x7E;
  }
  EXPECT_FALSE(IsMapped(seen));  // its one lock is gone with it

  {
    FailingCalls no_map(FailingCalls::kMap);
    const CKVMMFSmartLock lock(h);
    EXPECT_EQ(lock.GetPtr(&fallback), &fallback);
  }
  // The failed lock was released as well: the block maps again at the next lock.
  {
    const CKVMMFSmartLock lock(h);
    const std::uint8_t* p = lock.GetPtr(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[65535], 0x7E);
  }

  // Heap storage has no block: the caller's own pixels come back.
  const CKVMMFSmartLock none(0);
  EXPECT_EQ(none.GetPtr(&fallback), &fallback);
  MMFFree(&h);
  EXPECT_EQ(h, 0u);
}

}  // namespace
