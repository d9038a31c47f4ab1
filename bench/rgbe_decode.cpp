// Speed of KVRgbeDecode beside stb_image's Radiance loader, both decoding the same
// bytes of a 2048 x 1024 picture to float RGB: once run-length encoded, once flat.
#include <benchmark/benchmark.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/rgbe/rgbe.h"

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;

using Bytes = std::vector<std::uint8_t>;

// A picture with what real renders have: flat areas (sky, shadow) that become runs and
// detailed ones that become literal blocks, with values up to about 8.
void PixelAt(int x, int y, std::uint8_t out[4]) {
  float rgb[3];
  if (x < kWidth / 3) {
    const float sky = 0.2f + 0.6f * float(y / 64) / float(kHeight / 64);
    rgb[0] = sky * 0.6f;
    rgb[1] = sky * 0.8f;
    rgb[2] = sky;
  } else {
    const float wave = std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.03f);
    const float grain = float((x * 7919 + y * 104729) % 97) / 97.0f;
    rgb[0] = 4.0f + 4.0f * wave + grain;
    rgb[1] = 2.0f + 1.5f * wave * grain;
    rgb[2] = 0.5f + grain;
  }
  const float top = std::max(rgb[0], std::max(rgb[1], rgb[2]));
  int e = 0;
  const float m = std::frexp(top, &e) * 256.0f / top;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(rgb[c] * m);
  out[3] = static_cast<std::uint8_t>(e + 128);
}

// One component row in the usual way of Radiance writers: runs of four or more equal
// bytes, literal blocks of at most 128 for the rest.
void EncodeComponent(const std::uint8_t* v, int n, Bytes& out) {
  int x = 0;
  while (x < n) {
    int run_start = x, run = 1;
    while (run_start < n) {
      run = 1;
      while (run_start + run < n && run < 127 && v[run_start + run] == v[run_start]) ++run;
      if (run >= 4) break;
      run_start += run;
    }
    while (x < run_start) {  // literals before the run
      const int count = std::min(128, run_start - x);
      out.push_back(static_cast<std::uint8_t>(count));
      out.insert(out.end(), v + x, v + x + count);
      x += count;
    }
    if (run_start < n) {
      out.push_back(static_cast<std::uint8_t>(128 + run));
      out.push_back(v[run_start]);
      x = run_start + run;
    }
  }
}

Bytes MakeFile(bool runLength) {
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(kHeight) +
                             " +X " + std::to_string(kWidth) + "\n";
  Bytes out(header.begin(), header.end());
  std::vector<std::uint8_t> planes(4 * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t px[4];
      PixelAt(x, y, px);
      if (!runLength) {
        out.insert(out.end(), px, px + 4);
        continue;
      }
      for (int c = 0; c < 4; ++c) planes[std::size_t(c * kWidth + x)] = px[c];
    }
    if (!runLength) continue;
    out.insert(out.end(), {2, 2, kWidth >> 8, kWidth & 0xFF});
    for (int c = 0; c < 4; ++c) EncodeComponent(&planes[std::size_t(c * kWidth)], kWidth, out);
  }
  return out;
}

const Bytes& File(bool runLength) {
  static const Bytes rle = MakeFile(true);
  static const Bytes flat = MakeFile(false);
  return runLength ? rle : flat;
}

// Both decoders must agree on the picture before their speed means anything.
bool SameDecode(const Bytes& file) {
  _KVImage image{};
  int w = 0, h = 0, comp = 0;
  float* theirs = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &comp, 3);
  bool same = theirs && KVRgbeDecode(&image, KV_FILETYPE_HDR, file.data(),
                                     std::uint32_t(file.size())) == KV_OK &&
              w == image.width && h == image.height;
  if (same) {
    const KVImagePixels px(image);
    same = std::memcmp(px.data(), theirs, std::size_t(w) * std::size_t(h) * 12) == 0;
  }
  stbi_image_free(theirs);
  KVImageFree(&image);
  return same;
}

void BM_KVRgbeDecode(benchmark::State& state) {
  const Bytes& file = File(state.range(0) != 0);
  if (!SameDecode(file)) {
    state.SkipWithError("the decoders disagree");
    return;
  }
  // Each decode makes its picture anew, as stb's does.
  for (auto _ : state) {
    _KVImage image{};
    const KVResult r =
        KVRgbeDecode(&image, KV_FILETYPE_HDR, file.data(), std::uint32_t(file.size()));
    benchmark::DoNotOptimize(r);
    KVImageFree(&image);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
  state.SetLabel(state.range(0) ? "run-length" : "flat");
}

void BM_StbLoadf(benchmark::State& state) {
  const Bytes& file = File(state.range(0) != 0);
  for (auto _ : state) {
    int w = 0, h = 0, comp = 0;
    float* pixels = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &comp, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
  state.SetLabel(state.range(0) ? "run-length" : "flat");
}

BENCHMARK(BM_KVRgbeDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbLoadf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
