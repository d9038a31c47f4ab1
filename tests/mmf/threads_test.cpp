// Several threads allocating, writing, checking and freeing blocks of the same memory
// systems at once: every block keeps exactly what its own thread wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "mmf/mmf_system.h"
#include "mmf/mmf_test_support.h"

namespace {

TEST(MMFThreads, BlocksStayPrivateUnderConcurrentUse) {
  raruz::test::TmpdirScope scope;
  std::array<CKVMMFSys, kMMFSystemCount> systems;
  constexpr int kThreads = 8;
  constexpr int kRounds = 24;
  std::atomic<int> failures{0};

  auto worker = [&](int id) {
    std::vector<std::uint32_t> held;
    for (int round = 0; round < kRounds; ++round) {
      // Sizes from one slot to a few, some across slot boundaries.
      const std::uint32_t size = 1 + static_cast<std::uint32_t>((id * 7919 + round * 104729) % 200000);
      std::uint32_t h = 0;
      if (!raruz::mmf::AllocZeroed(systems, size, &h)) {
        ++failures;
        continue;
      }
      CKVMMFSys& sys = systems[h >> 30];
      auto* p = static_cast<std::uint8_t*>(sys.Lock(h));
      if (p == nullptr || std::any_of(p, p + size, [](std::uint8_t b) { return b != 0; })) ++failures;
      if (p != nullptr) std::fill(p, p + size, static_cast<std::uint8_t>(id * 31 + round));
      sys.Unlock(h);
      held.push_back(h);
      // Keep a few blocks alive across rounds, so regions hold blocks of several threads.
      if (held.size() > 3) {
        const std::uint32_t old = held.front();
        held.erase(held.begin());
        CKVMMFSys& os = systems[old >> 30];
        const int old_round = round - 3;
        auto* q = static_cast<std::uint8_t*>(os.Lock(old));
        const auto want = static_cast<std::uint8_t>(id * 31 + old_round);
        if (q == nullptr || q[0] != want) ++failures;
        os.Unlock(old);
        os.Free(old);
      }
    }
    for (std::uint32_t h : held) systems[h >> 30].Free(h);
  };

  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) threads.emplace_back(worker, id);
  for (auto& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  for (auto& sys : systems) {
    EXPECT_TRUE(sys.IsConsistent());
    EXPECT_EQ(sys.RegionCount(), 0u);
  }
  EXPECT_TRUE(raruz::test::ListNames(scope.dir().kvtmp()).empty());
}

}  // namespace
