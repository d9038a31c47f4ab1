// The tool's PNG writer: a 2000 x 2000 picture enlarged to 8000 x 8000 by the library's
// resampler (as `tpltool resize` makes it), written with libpng's default settings
// (which the tool used before) and with the tool's settings. Counters give the bytes
// written, so time and size compare in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "RARUZezAvudad.h"
#include "pictures/rgba_image.h"

namespace {

// A picture with smooth areas, edges and a little noise, as photographs have.
tpltool::RgbaImage Enlarged() {
  _KVImage src{}, dst{};
  KVImageCreate(&src, 2000, 2000, KV_FORMAT_BGR24, &KVColorZero);
  unsigned noise = 12345;
  for (int y = 0; y < 2000; ++y) {
    std::uint8_t* row = src.pixels + static_cast<std::ptrdiff_t>(y) * src.stride;
    for (int x = 0; x < 2000; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15) - 8;
      const double r = std::hypot(x - 900.0, y - 1100.0);
      const int band = (static_cast<int>(r) / 90) % 2 ? 60 : 0;
      row[3 * x + 0] = static_cast<std::uint8_t>(std::clamp(x / 8 + band + n, 0, 255));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(y / 8 + n, 0, 255));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(128 + 100 * std::sin(r / 60)) + n, 0, 255));
    }
  }
  KVImageResize(&src, 8000, 8000, &dst);
  tpltool::RgbaImage out = tpltool::ToRgba(dst, "enlarged");
  KVImageFree(&src);
  KVImageFree(&dst);
  return out;
}

const tpltool::RgbaImage& Picture() {
  static const tpltool::RgbaImage picture = Enlarged();
  return picture;
}

void Write(benchmark::State& state, const tpltool::PngSettings& settings) {
  const tpltool::RgbaImage& picture = Picture();
  long bytes = 0;
  for (auto _ : state) {
    // A stream that counts what it is given: the encoder's time without a disk's.
    bytes = 0;
    cookie_io_functions_t counting{};
    counting.write = [](void* cookie, const char*, std::size_t n) -> ssize_t {
      *static_cast<long*>(cookie) += static_cast<long>(n);
      return static_cast<ssize_t>(n);
    };
    std::FILE* out = fopencookie(&bytes, "wb", counting);
    std::string why;
    if (!tpltool::EncodePng(out, picture, settings, why)) state.SkipWithError(why.c_str());
    std::fclose(out);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_PngLibpngDefaults(benchmark::State& state) { Write(state, tpltool::kLibpngDefaultSettings); }
void BM_PngToolSettings(benchmark::State& state) { Write(state, tpltool::kToolPngSettings); }
BENCHMARK(BM_PngLibpngDefaults)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PngToolSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
