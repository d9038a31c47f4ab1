// Key track speed: re-sorting, finding by position, and the blob beside a plain copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "stores/key_track.h"

namespace {

// Fills key tracks with pseudo-random positions and times sorting them, looking positions up, and
// a round trip through an exported blob, with a memcpy pair for comparison. The generator starts
// from a fixed seed, so every run sees the same keys in the same order.
void FillShuffled(CJXDOMemKey& track, int keys) {
  std::uint32_t seed = 7;
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  for (int k = 0; k < keys; ++k) {
    seed = seed * 1664525u + 1013904223u;
    e.SampleID = seed % 5000;  // repeated positions
    e.Value1 = float(k);
    // InsertKey returns the index of the new key, which SetKey then fills from the edit record.
    track.SetKey(track.InsertKey(-1), &e);
  }
}

void BM_SortKeyBySampleID(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  CJXDOMemKey shuffled;
  FillShuffled(shuffled, keys);
  for (auto _ : state) {
    state.PauseTiming();
    // The sort works in place, so each iteration needs its own unsorted copy; reusing one track
    // would time already sorted input. The copying is kept off the clock.
    CJXDOMemKey track(shuffled);
    state.ResumeTiming();
    track.SortKeyBySampleID();
    benchmark::DoNotOptimize(track.m_pBuffer);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_SortKeyBySampleID)->Arg(2048)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindKey(benchmark::State& state) {
  CJXDOMemKey track;
  FillShuffled(track, 2048);
  track.SortKeyBySampleID();
  std::uint32_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(track.FindKey(pos, 5));
    // 997 shares no factor with 5000, so the lookups visit all 5000 positions before repeating: 0,
    // 997, ... 4985, 982.
    pos = (pos + 997) % 5000;
  }
}
BENCHMARK(BM_FindKey);

void BM_ExportImport(benchmark::State& state) {
  CJXDOMemKey source;
  FillShuffled(source, 1000);
  CJXDOMemKey target;
  unsigned long size = 0;
  source.Export(nullptr, size);
  std::vector<char> blob(size);
  for (auto _ : state) {
    source.Export(blob.data(), size);
    target.Import(blob.data(), size);
    benchmark::ClobberMemory();
  }
  // Doubled because the blob is written once and read once per iteration.
  state.SetBytesProcessed(state.iterations() * std::int64_t(size) * 2);
}
BENCHMARK(BM_ExportImport);

// The floor for the blob: the same bytes copied out and back with memcpy.
void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  CJXDOMemKey source;
  std::vector<char> blob(24 + source.m_dwBufferSize);
  std::vector<char> back(blob.size());
  for (auto _ : state) {
    std::memcpy(blob.data() + 24, source.m_pBuffer, source.m_dwBufferSize);
    std::memcpy(back.data(), blob.data(), blob.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(blob.size()) * 2);
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

}  // namespace
