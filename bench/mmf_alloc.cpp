// Memory-mapped blocks beside the process heap: a whole block's life (allocate, lock,
// write every byte, unlock, free) against malloc + memset + free of the same size, and
// the lock/unlock cycle of a live block. The backing files go to $TMPDIR/KVTmp/ as the
// library reads TMPDIR when it loads: point TMPDIR at the disk you mean to measure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "mmf/mmf_memory.h"

namespace {

void SizeArgs(benchmark::internal::Benchmark* b) {
  for (const std::int64_t size : {64 << 10, 1 << 20, 16 << 20, 100 << 20}) b->Arg(size);
}

void BM_MMFBlockLife(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  int fill = 1;
  for (auto _ : state) {
    std::uint32_t handle = 0;
    if (!MMFAlloc(size, &handle)) {
      state.SkipWithError("MMFAlloc failed");
      break;
    }
    void* p = MMFLock(handle);
    std::memset(p, fill++, size);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    MMFUnlock(handle);
    MMFFree(&handle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MMFBlockLife)->Apply(SizeArgs)->UseRealTime();

void BM_MallocMemsetFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  int fill = 1;
  for (auto _ : state) {
    void* p = std::malloc(size);
    std::memset(p, fill++, size);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    std::free(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MallocMemsetFree)->Apply(SizeArgs)->UseRealTime();

void BM_MMFLockUnlock1MiB(benchmark::State& state) {
  std::uint32_t handle = 0;
  if (!MMFAlloc(1 << 20, &handle)) {
    state.SkipWithError("MMFAlloc failed");
    return;
  }
  for (auto _ : state) {
    void* p = MMFLock(handle);
    benchmark::DoNotOptimize(p);
    MMFUnlock(handle);
  }
  MMFFree(&handle);
}
BENCHMARK(BM_MMFLockUnlock1MiB)->UseRealTime();

}  // namespace
