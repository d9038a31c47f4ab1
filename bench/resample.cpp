// KVZoomPixels beside GraphicsMagick's ResizeImage (triangle filter) and libvips'
// linear reduce (its linear resize for the enlargement), one thread each, on the same
// 3-channel 8-bit pictures; ours also on float pictures, beside libvips on floats.
// Rates: source pixels per second for the reductions, destination pixels per second
// for the enlargement (the "items" counter).
#include <benchmark/benchmark.h>
#include <magick/api.h>
#include <vips/vips.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/zoom.h"

namespace {

struct Case {
  int sw, sh, dw, dh;
  bool countDestination;
};
constexpr Case kCases[] = {
    {4000, 3000, 65, 49, false}, {1024, 768, 512, 384, false}, {1000, 1000, 1600, 1600, true}};

template <class T>
const std::vector<T>& Picture(int c) {
  static std::vector<T> pictures[3];
  std::vector<T>& p = pictures[c];
  if (p.empty()) {
    std::mt19937 rng(42u + c);
    p.resize(std::size_t(kCases[c].sw) * kCases[c].sh * 3);
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Smooth content with noise on top, like a photograph.
      const std::size_t x = (i / 3) % kCases[c].sw;
      p[i] = static_cast<T>((x * 255 / kCases[c].sw + rng() % 32) % 256);
      if constexpr (std::is_floating_point_v<T>) p[i] /= T(255);
    }
  }
  return p;
}

void SetRate(benchmark::State& state, const Case& c) {
  const std::int64_t per = c.countDestination ? std::int64_t(c.dw) * c.dh : std::int64_t(c.sw) * c.sh;
  state.SetItemsProcessed(state.iterations() * per);
}

template <class T>
void Ours(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const auto& src = Picture<T>(int(state.range(0)));
  std::vector<T> dst(std::size_t(c.dw) * c.dh * 3);
  for (auto _ : state) {
    if (KVZoomPixels(src.data(), c.sw, c.sh, int(3 * sizeof(T)), c.dw, c.dh, dst.data()) != 1) {
      state.SkipWithError("zoom failed");
      break;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state, c);
}

void InitMagick() {
  static const bool once = [] {
    InitializeMagick(nullptr);
    SetMagickResourceLimit(ThreadsResource, 1);
    return true;
  }();
  (void)once;
}

void GraphicsMagick(benchmark::State& state) {
  InitMagick();
  const Case& c = kCases[state.range(0)];
  const auto& src = Picture<std::uint8_t>(int(state.range(0)));
  ExceptionInfo ex;
  GetExceptionInfo(&ex);
  Image* image = ConstituteImage(c.sw, c.sh, "BGR", CharPixel, src.data(), &ex);
  std::vector<std::uint8_t> dst(std::size_t(c.dw) * c.dh * 3);
  for (auto _ : state) {
    Image* resized = ResizeImage(image, c.dw, c.dh, TriangleFilter, 1.0, &ex);
    if (resized == nullptr) {
      state.SkipWithError("ResizeImage failed");
      break;
    }
    DispatchImage(resized, 0, 0, c.dw, c.dh, "BGR", CharPixel, dst.data(), &ex);
    DestroyImage(resized);
    benchmark::DoNotOptimize(dst.data());
  }
  DestroyImage(image);
  DestroyExceptionInfo(&ex);
  SetRate(state, c);
}

void InitVips() {
  static const bool once = [] {
    VIPS_INIT("bench_resample");
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  (void)once;
}

template <class T>
void Vips(benchmark::State& state) {
  InitVips();
  const Case& c = kCases[state.range(0)];
  const auto& src = Picture<T>(int(state.range(0)));
  const VipsBandFormat format = sizeof(T) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_FLOAT;
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size() * sizeof(T), c.sw, c.sh, 3,
                                               format);
    VipsImage* out = nullptr;
    int rc;
    if (c.dw > c.sw) {
      rc = vips_resize(in, &out, double(c.dw) / c.sw, "vscale", double(c.dh) / c.sh, "kernel",
                       VIPS_KERNEL_LINEAR, nullptr);
    } else {
      rc = vips_reduce(in, &out, double(c.sw) / c.dw, double(c.sh) / c.dh, "kernel",
                       VIPS_KERNEL_LINEAR, nullptr);
    }
    std::size_t size = 0;
    void* pixels = rc == 0 ? vips_image_write_to_memory(out, &size) : nullptr;
    if (pixels == nullptr) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(in);
  }
  SetRate(state, c);
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgName("case")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

BENCHMARK(Ours<std::uint8_t>)->Name("Zoom8/ours")->Apply(Args);
BENCHMARK(GraphicsMagick)->Name("Zoom8/GraphicsMagick_triangle")->Apply(Args);
BENCHMARK(Vips<std::uint8_t>)->Name("Zoom8/libvips_linear")->Apply(Args);
BENCHMARK(Ours<float>)->Name("ZoomFloat/ours")->Apply(Args);
BENCHMARK(Vips<float>)->Name("ZoomFloat/libvips_linear")->Apply(Args);

}  // namespace
