// Speed of the comic set and of one played form, over templates whose extensions drive
// sub-image sequences (so every read transforms and repeats the key tracks).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "comic/comic_store.h"

namespace {

// Fills stores with templates built in code, then times two ways of reading them: packing a whole
// set of 128 into one caller's buffer, and producing the played form of a single template. Each
// benchmark makes its store before the timed loop, so the cost of adding templates is not
// measured.
CJXDOMemComic DrivenStore(int templates) {
  CJXDOMemComic store(static_cast<unsigned long>(templates));
  for (int i = 0; i < templates; ++i) {
    _JXDOMemComicTemplateEx t;
    // Clears the whole record first, so the fields not set below have a known value.
    std::memset(&t, 0, sizeof t);
    t.TemplateID = static_cast<std::uint32_t>(i + 1);
    t.Duration = 400;
    for (int track = 0; track < 4; ++track) {
      t.Tracks[track].KeyCount = 8;
      for (int k = 0; k < 8; ++k) {
        ComicKey& key = t.Tracks[track].Keys[k];
        // Key times rise from 0 to 350 and so stay below the Duration of 400.
        key.Time = static_cast<std::uint16_t>(50 * k);
        key.Attr[1] = 200;
        key.SizeX = key.SizeY = 300;
      }
    }
    t.Stamp.SequenceCount = 1;
    t.Stamp.Sequences[0].Length = 1;
    t.HasExtInfo = 1;
    _JXDOMemComicExtInfo& e = t.ExtInfo;
    e.Speed = e.ScaleX = e.ScaleY = 256;
    e.Opacity = 200;
    e.ScaleX2 = e.ScaleY2 = 256;
    e.OffsetX = 10;
    e.SubImageRate = 384;
    e.SubImageCount = 4;
    e.GridDim1 = e.GridDim2 = 2;
    e.Sequence.Length = 20;  // 30 played frames: eight repetitions of the tracks
    for (int k = 0; k < 128; ++k) e.Sequence.Frames[k] = static_cast<std::uint8_t>(k % 4);
    store.AddExTemplate(&t);
  }
  return store;
}

void BM_GetComic(benchmark::State& state) {
  CJXDOMemComic store = DrivenStore(128);
  unsigned long needed = 0;
  // With a null buffer the call only reports the bytes needed. The buffer of 64-bit words keeps
  // the set 8-byte aligned, and the +1 covers a remainder: 20 bytes would give 3 words.
  store.GetComic(nullptr, 0, &needed);
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  for (auto _ : state) {
    unsigned long size = 0;
    // The size query is timed too, so an iteration costs the full query-then-fill pair.
    store.GetComic(nullptr, 0, &size);
    void* set = store.GetComic(buffer.data(), size, &size);
    benchmark::DoNotOptimize(set);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(needed));
}
BENCHMARK(BM_GetComic);

void BM_GetTemplate(benchmark::State& state) {
  CJXDOMemComic store = DrivenStore(1);
  _JXDOMemComicTemplate played;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetTemplate(0, &played));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GetTemplate);

// The peer of BM_GetComic: every template's played form once, as a host that reads them
// one by one gets them.
void BM_GetTemplateEach(benchmark::State& state) {
  CJXDOMemComic store = DrivenStore(128);
  _JXDOMemComicTemplate played;
  for (auto _ : state) {
    for (int i = 0; i < 128; ++i) benchmark::DoNotOptimize(store.GetTemplate(i, &played));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GetTemplateEach);

}  // namespace
