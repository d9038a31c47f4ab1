// Speed of KVImageCopy of a 4000 x 3000 BGRA image beside memcpy of the same bytes, both
// into a destination that already has the size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/record/kv_image.h"

namespace {

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;
// Counts 4 bytes a pixel with no row padding: 4000 * 4 = 16000 bytes a row, 48,000,000 in all.
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;

void BM_KVImageCopy(benchmark::State& state) {
  // Both records start zeroed, so neither holds a stray pixel pointer when it is passed to
  // KVImageCreate.
  _KVImage src{}, dst{};
  if (KVImageCreate(&src, kWidth, kHeight, KV_FORMAT_BGRA32, &KVColorZero) != KV_OK ||
      KVImageCreate(&dst, kWidth, kHeight, KV_FORMAT_BGRA32, &KVColorZero) != KV_OK) {
    state.SkipWithError("no memory for the images");
    return;
  }
  std::memset(src.pixels, 0x5A, kBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KVImageCopy(&dst, &src));
    benchmark::ClobberMemory();
  }
  // Checked once after the timed loop, so the comparison adds nothing to the measured time; it
  // must come before the frees, as it reads both pixel buffers.
  if (std::memcmp(src.pixels, dst.pixels, kBytes) != 0) state.SkipWithError("copy differs");
  KVImageFree(&src);
  KVImageFree(&dst);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state) {
  // Filling both vectors here touches their pages before timing starts, so the loop does not pay
  // for first-use page faults.
  std::vector<std::uint8_t> src(kBytes, 0x5A), dst(kBytes, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    // Passing the pointer out, with the clobber after it, keeps the compiler from dropping copies
    // whose result is never read.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

BENCHMARK(BM_KVImageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
