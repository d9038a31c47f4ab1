// Speed of the comic binary format: writing and reading the block of a template with a
// 512 x 512 BGRA stamp, beside copying the same number of bytes with memcpy (the peer:
// a block is little more than the stamp's pixels, so a copy is the floor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "comic/comic_store.h"
#include "image/record/kv_image.h"

struct ComicBinaryAccess {
  static unsigned long Save(CJXDOMemComic& store, unsigned char* buf,
                            _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp) {
    return store.SaveToBinary(buf, 0, rec, stamp, nullptr);
  }
  static int Load(CJXDOMemComic& store, const unsigned char* data, unsigned long length,
                  _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp) {
    return store.LoadFromBinary(data, length, 0, rec, stamp, nullptr);
  }
};

namespace {

struct Fixture {
  CJXDOMemComic store{1};
  _JXDOMemComicTemplateExTbU rec;
  _KVImage stamp;
  std::vector<unsigned char> block;

  Fixture() {
    std::memset(&rec, 0, sizeof rec);
    std::memset(&stamp, 0, sizeof stamp);
    rec.Duration = 400;
    for (ComicTrack& track : rec.Tracks) track.KeyCount = 16;
    KVImageCreate(&stamp, 512, 512, KV_FORMAT_BGRA32, &KVColorZero);
    std::memset(stamp.pixels, 0x5A, 512 * 512 * 4);
    block.resize(ComicBinaryAccess::Save(store, nullptr, &rec, &stamp));
    ComicBinaryAccess::Save(store, block.data(), &rec, &stamp);
  }
  ~Fixture() { KVImageFree(&stamp); }
};

void BM_SaveToBinary(benchmark::State& state) {
  Fixture f;
  std::vector<unsigned char> out(f.block.size());
  for (auto _ : state) {
    const unsigned long n = ComicBinaryAccess::Save(f.store, nullptr, &f.rec, &f.stamp);
    benchmark::DoNotOptimize(ComicBinaryAccess::Save(f.store, out.data(), &f.rec, &f.stamp));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}
BENCHMARK(BM_SaveToBinary);

void BM_LoadFromBinary(benchmark::State& state) {
  Fixture f;
  _JXDOMemComicTemplateExTbU rec;
  _KVImage image;
  std::memset(&image, 0, sizeof image);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ComicBinaryAccess::Load(f.store, f.block.data(), f.block.size(), &rec, &image));
    benchmark::ClobberMemory();
  }
  KVImageFree(&image);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}
BENCHMARK(BM_LoadFromBinary);

// The peer: the same bytes copied once, into a buffer that is reused.
void BM_MemcpyBlock(benchmark::State& state) {
  Fixture f;
  std::vector<unsigned char> out(f.block.size());
  for (auto _ : state) {
    std::memcpy(out.data(), f.block.data(), f.block.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}
BENCHMARK(BM_MemcpyBlock);

// The peer of a load, which also makes the image: allocating a fresh buffer and copying.
void BM_NewAndMemcpyBlock(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    auto* out = new unsigned char[f.block.size()];
    std::memcpy(out, f.block.data(), f.block.size());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}
BENCHMARK(BM_NewAndMemcpyBlock);

}  // namespace
