// Several threads at once on the parts of the library that may be shared between a
// host's threads: the memory-mapped memory behind the global handle operations (blocks,
// locks of one block, memory-mapped images) and the resampler's filter table on its first
// use. Each test checks what every thread got; ThreadSanitizer (scripts/run-tests.sh)
// judges the races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "image/resample/filt.h"
#include "image/record/kv_image.h"
#include "image/resample/kv_image_resize.h"
#include "mmf/mmf_memory.h"
#include "mmf/scratch_dir.h"

// The global memory systems find their folder before main: this program's own.
RARUZ_TEST_PROCESS_TMPDIR()

namespace {

constexpr int kThreads = 8;

// Runs `work(id)` on kThreads threads that all start at the same moment.
template <typename Work>
void OnThreads(Work work) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) {
    threads.emplace_back([&, id] {
      start.arrive_and_wait();
      work(id);
    });
  }
  for (auto& t : threads) t.join();
}

std::uint8_t Mark(int id, int round) { return static_cast<std::uint8_t>(id * 37 + round + 1); }

TEST(Threads, GlobalBlocksKeepWhatTheirThreadWrote) {
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  OnThreads([&](int id) {
    struct Held {
      std::uint32_t handle;
      std::uint32_t size;
      std::uint8_t mark;
    };
    std::vector<Held> held;
    for (int round = 0; round < kRounds; ++round) {
      // Small blocks share regions with other threads' blocks; every seventh is large.
      const std::uint32_t size = (round % 7 == 6) ? 300000u + id : 1u + ((id * 977u + round * 131u) % 70000u);
      std::uint32_t h = 0;
      if (!MMFAlloc(size, &h) || h < kMMFHandleFloor || MMFGetSize(h) < size) {
        ++failures;
        continue;
      }
      {
        CKVMMFSmartLock lock(h);
        std::uint8_t* p = lock.GetPtr(nullptr);
        if (p == nullptr || std::any_of(p, p + size, [](std::uint8_t b) { return b != 0; })) ++failures;
        if (p != nullptr) std::memset(p, Mark(id, round), size);
      }
      held.push_back({h, size, Mark(id, round)});
      if (held.size() > 4) {
        const Held old = held.front();
        held.erase(held.begin());
        auto* q = static_cast<std::uint8_t*>(MMFLock(old.handle));
        if (q == nullptr || q[0] != old.mark || q[old.size - 1] != old.mark) ++failures;
        MMFUnlock(old.handle);
        std::uint32_t gone = old.handle;
        MMFFree(&gone);
        if (gone != 0) ++failures;
      }
    }
    for (Held& h : held) MMFFree(&h.handle);
  });
  EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, OneBlockLockedFromEveryThread) {
  constexpr std::uint32_t kSlice = 4096;
  std::uint32_t shared = 0;
  ASSERT_TRUE(MMFAlloc(kSlice * kThreads, &shared));
  std::atomic<int> failures{0};
  OnThreads([&](int id) {
    for (int round = 0; round < 200; ++round) {
      // Each thread writes only its own slice, under its own lock of the shared block,
      // while the others lock and unlock the same block and allocate beside it.
      auto* p = static_cast<std::uint8_t*>(MMFLock(shared));
      if (p == nullptr) {
        ++failures;
      } else {
        std::memset(p + id * kSlice, Mark(id, round), kSlice);
      }
      MMFUnlock(shared);
      if (round % 25 == 0) {
        std::uint32_t beside = 0;
        if (!MMFAlloc(512, &beside)) ++failures;
        MMFFree(&beside);
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
  auto* p = static_cast<const std::uint8_t*>(MMFLock(shared));
  ASSERT_NE(p, nullptr);
  for (int id = 0; id < kThreads; ++id) {
    const std::uint8_t want = Mark(id, 199);
    EXPECT_TRUE(std::all_of(p + id * kSlice, p + (id + 1) * kSlice,
                            [want](std::uint8_t b) { return b == want; }))
        << "slice of thread " << id;
  }
  MMFUnlock(shared);
  MMFFree(&shared);
  EXPECT_EQ(MMFGetSize(shared), 0u);
}

TEST(Threads, MappedImagesMadeCopiedAndFreedOnEveryThread) {
  std::atomic<int> failures{0};
  OnThreads([&](int id) {
    for (int round = 0; round < 12; ++round) {
      _KVImage a{};
      a.storage = KV_STORAGE_MMF;
      _KVImage b{};
      b.storage = KV_STORAGE_MMF;
      const std::int32_t w = 17 + id, h = 9 + round;
      if (KVImageCreate(&a, w, h, KV_FORMAT_BGR24, &KVColorZero) != KV_OK) {
        ++failures;
        continue;
      }
      {
        const KVImagePixels px(a);
        if (px.data() == nullptr) ++failures;
        else std::memset(px.data(), Mark(id, round), static_cast<std::size_t>(a.stride) * h);
      }
      if (KVImageCopy(&b, &a) != KV_OK) ++failures;
      // The resampler's first use may come from any of these threads.
      if (KVImageResize(&b, w * 2, h / 2 + 1, nullptr) != KV_OK) ++failures;
      {
        const KVImagePixels px(b);
        // A flat picture stays flat through the filter.
        if (px.data() == nullptr || px.data()[0] != Mark(id, round)) ++failures;
      }
      KVImageFree(&a);
      KVImageFree(&b);
    }
  });
  EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, FilterTableFirstUseGivesEveryThreadTheSameTable) {
  using raruz::image::FilterAt;
  using raruz::image::KVFindFilter;
  std::vector<std::vector<const raruz::image::ResampleFilter*>> seen(kThreads);
  std::atomic<int> windowed_wrong{0};
  OnThreads([&](int id) {
    // Half the threads come in by name, half by index, all at once.
    for (int i = 0; i < raruz::image::kFilterTableCount; ++i) {
      const auto* by_index = FilterAt(i);
      seen[id].push_back(id % 2 == 0 || by_index == nullptr ? by_index
                                                            : KVFindFilter(by_index->name.data()));
    }
    // A windowed form points into the table for good.
    const auto* sinc = KVFindFilter("sinc");
    const auto windowed = sinc ? raruz::image::WindowFilter(*sinc, nullptr) : std::nullopt;
    if (!windowed || windowed->base != sinc || windowed->window != KVFindFilter("blackman"))
      ++windowed_wrong;
  });
  EXPECT_EQ(windowed_wrong.load(), 0);
  const auto& first = seen[0];
  ASSERT_EQ(first.size(), std::size_t(raruz::image::kFilterTableCount));
  EXPECT_EQ(std::set(first.begin(), first.end()).size(), first.size()) << "a null or a repeated entry";
  for (int id = 1; id < kThreads; ++id) EXPECT_EQ(seen[id], first) << "thread " << id;
  EXPECT_STREQ(FilterAt(2)->name.data(), "triangle");
  EXPECT_DOUBLE_EQ((*FilterAt(2))(0.5), 0.5);
}

}  // namespace
