// The bounds rule and the move through a temporary block, on all three stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "store_probes.h"

namespace {

// The same checks run on each store class through its own virtual operations.
template <class Probe>
class BoundsRule : public ::testing::Test {
 protected:
  Probe store{4};
  std::uint32_t capacity() const { return store.m_dwBufferSize; }
};

using Probes = ::testing::Types<ComicProbe, ExpressionProbe, KeyProbe>;
TYPED_TEST_SUITE(BoundsRule, Probes);

TYPED_TEST(BoundsRule, CopyIsCutAtTheEndOfTheBlock) {
  const std::uint32_t cap = this->capacity();
  std::vector<std::uint8_t> src(64, 0xAB);
  ASSERT_EQ(this->store.CopyFromMemory(cap - 10, src.data(), 52), 0);
  std::vector<std::uint8_t> dst(64, 0x11);
  ASSERT_EQ(this->store.CopyToMemory(cap - 10, dst.data(), 52), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dst[i], 0xAB) << i;
  for (int i = 10; i < 64; ++i) EXPECT_EQ(dst[i], 0x11) << "copied past the block at " << i;
}

TYPED_TEST(BoundsRule, OffsetAtOrPastTheEndFails) {
  const std::uint32_t cap = this->capacity();
  std::uint8_t byte = 7;
  EXPECT_EQ(this->store.CopyFromMemory(cap, &byte, 1), -1);
  EXPECT_EQ(this->store.CopyToMemory(cap + 100, &byte, 1), -1);
  EXPECT_EQ(this->store.CopyFromMemory(cap - 1, &byte, 0), 0);
  EXPECT_EQ(byte, 7);
}

// An offset near 4 GiB whose sum with the length wraps around to a small number lies
// outside the block; it must not pass as inside.
TYPED_TEST(BoundsRule, WrappingOffsetFails) {
  std::vector<std::uint8_t> buffer(64);
  EXPECT_EQ(this->store.CopyToMemory(0xFFFFFFF0u, buffer.data(), 0x20), -1);
  EXPECT_EQ(this->store.CopyFromMemory(0xFFFFFFF0u, buffer.data(), 0x20), -1);
}

// The key track has no move operation of its own.
template <class Probe>
class MoveRule : public BoundsRule<Probe> {};
using MovingProbes = ::testing::Types<ComicProbe, ExpressionProbe>;
TYPED_TEST_SUITE(MoveRule, MovingProbes);

TYPED_TEST(MoveRule, RangeRules) {
  const std::uint32_t cap = this->capacity();
  EXPECT_EQ(this->store.MoveToNewAlloc(cap * 2, cap * 3, 0), 0);
  EXPECT_EQ(this->store.MoveToNewAlloc(0, cap - 100, 100), 0);
  EXPECT_EQ(this->store.MoveToNewAlloc(0, cap - 99, 100), -1);
  EXPECT_EQ(this->store.MoveToNewAlloc(cap - 99, 0, 100), -1);
  EXPECT_EQ(this->store.MoveToNewAlloc(0, 0xFFFFFFF0u, 0x20), -1);
}

// Moves that overlap in either direction give what a move through a separate buffer gives.
TYPED_TEST(MoveRule, OverlappingMovesMatchASeparateBuffer) {
  constexpr std::uint32_t kRecord = 52;
  for (const bool down : {true, false}) {
    std::vector<std::uint8_t> pattern(this->capacity());
    std::iota(pattern.begin(), pattern.end(), std::uint8_t{1});
    ASSERT_EQ(this->store.CopyFromMemory(0, pattern.data(), this->capacity()), 0);
    const std::uint32_t src = down ? 2 * kRecord : kRecord;
    const std::uint32_t dst = down ? kRecord : 2 * kRecord;
    const std::uint32_t bytes = 3 * kRecord;
    std::vector<std::uint8_t> expected = pattern;
    const std::vector<std::uint8_t> moved(pattern.begin() + src, pattern.begin() + src + bytes);
    std::copy(moved.begin(), moved.end(), expected.begin() + dst);

    ASSERT_EQ(this->store.MoveToNewAlloc(dst, src, bytes), 0);
    std::vector<std::uint8_t> actual(this->capacity());
    ASSERT_EQ(this->store.CopyToMemory(0, actual.data(), this->capacity()), 0);
    EXPECT_EQ(actual, expected) << (down ? "move down" : "move up");
  }
}

}  // namespace
