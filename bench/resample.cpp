// KVZoomPixels beside GraphicsMagick's ResizeImage (triangle filter), libvips' linear
// reduce (its linear resize for the enlargement) and stb_image_resize's triangle filter,
// one thread each, on the same 3-channel 8-bit pictures; ours also on float pictures,
// beside libvips on floats. The memory reference is one read of the source bytes at the
// speed of the C library's memchr (a byte that never occurs).
// Rates: source pixels per second for the reductions, destination pixels per second
// for the enlargement (the "items" counter). Ours runs last and prints its time over
// the memory reference (x_memchr) and the best peer's time over its own (best_peer_x),
// from the figures of this same run.
#include <benchmark/benchmark.h>
#include <magick/api.h>
#include <stb/stb_image_resize.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/resample/zoom.h"

namespace {

struct Case {
  int sw, sh, dw, dh;
  bool countDestination;
};
constexpr Case kCases[] = {
    {4000, 3000, 65, 49, false}, {1024, 768, 512, 384, false}, {1000, 1000, 1600, 1600, true}};
constexpr int kCaseCount = 3;

template <class T>
const std::vector<T>& Picture(int c) {
  static std::vector<T> pictures[kCaseCount];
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

// Seconds per iteration of each 8-bit row, by case, as measured in this run.
double g_memchr[kCaseCount];
double g_bestPeer[kCaseCount];

// Times the state's loop body; the seconds per iteration.
template <class Body>
double Timed(benchmark::State& state, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!body()) break;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return state.iterations() > 0 ? took.count() / double(state.iterations()) : 0.0;
}

void SetRate(benchmark::State& state, const Case& c) {
  const std::int64_t per = c.countDestination ? std::int64_t(c.dw) * c.dh : std::int64_t(c.sw) * c.sh;
  state.SetItemsProcessed(state.iterations() * per);
}

void NotePeer(int c, double seconds) {
  if (seconds > 0.0 && (g_bestPeer[c] == 0.0 || seconds < g_bestPeer[c])) g_bestPeer[c] = seconds;
}

// One read of as many bytes as the 8-bit source holds. The bytes are written first, so
// that the pages are real memory and not the shared zero page.
void Memchr(benchmark::State& state) {
  const int c = int(state.range(0));
  const std::size_t size = Picture<std::uint8_t>(c).size();
  std::vector<std::uint8_t> bytes(size, 0x5A);
  const double seconds = Timed(state, [&] {
    const void* hit = std::memchr(bytes.data(), 0xA5, bytes.size());
    benchmark::DoNotOptimize(hit);
    return true;
  });
  g_memchr[c] = seconds;
  state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}

template <class T>
void Ours(benchmark::State& state) {
  const int ci = int(state.range(0));
  const Case& c = kCases[ci];
  const auto& src = Picture<T>(ci);
  std::vector<T> dst(std::size_t(c.dw) * c.dh * 3);
  const double seconds = Timed(state, [&] {
    if (KVZoomPixels(src.data(), c.sw, c.sh, int(3 * sizeof(T)), c.dw, c.dh, dst.data()) != 1) {
      state.SkipWithError("zoom failed");
      return false;
    }
    benchmark::DoNotOptimize(dst.data());
    return true;
  });
  if constexpr (sizeof(T) == 1) {
    if (seconds > 0.0 && g_memchr[ci] > 0.0) state.counters["x_memchr"] = seconds / g_memchr[ci];
    if (seconds > 0.0 && g_bestPeer[ci] > 0.0) state.counters["best_peer_x"] = g_bestPeer[ci] / seconds;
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
  const int ci = int(state.range(0));
  const Case& c = kCases[ci];
  const auto& src = Picture<std::uint8_t>(ci);
  ExceptionInfo ex;
  GetExceptionInfo(&ex);
  Image* image = ConstituteImage(c.sw, c.sh, "BGR", CharPixel, src.data(), &ex);
  std::vector<std::uint8_t> dst(std::size_t(c.dw) * c.dh * 3);
  NotePeer(ci, Timed(state, [&] {
             Image* resized = ResizeImage(image, c.dw, c.dh, TriangleFilter, 1.0, &ex);
             if (resized == nullptr) {
               state.SkipWithError("ResizeImage failed");
               return false;
             }
             DispatchImage(resized, 0, 0, c.dw, c.dh, "BGR", CharPixel, dst.data(), &ex);
             DestroyImage(resized);
             benchmark::DoNotOptimize(dst.data());
             return true;
           }));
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
  const int ci = int(state.range(0));
  const Case& c = kCases[ci];
  const auto& src = Picture<T>(ci);
  const VipsBandFormat format = sizeof(T) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_FLOAT;
  const double seconds = Timed(state, [&] {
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
      return false;
    }
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(in);
    return true;
  });
  if constexpr (sizeof(T) == 1) NotePeer(ci, seconds);
  SetRate(state, c);
}

void Stb(benchmark::State& state) {
  const int ci = int(state.range(0));
  const Case& c = kCases[ci];
  const auto& src = Picture<std::uint8_t>(ci);
  std::vector<std::uint8_t> dst(std::size_t(c.dw) * c.dh * 3);
  NotePeer(ci, Timed(state, [&] {
             if (stbir_resize_uint8_generic(src.data(), c.sw, c.sh, 0, dst.data(), c.dw, c.dh, 0,
                                            3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                            STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                                            nullptr) != 1) {
               state.SkipWithError("stbir_resize failed");
               return false;
             }
             benchmark::DoNotOptimize(dst.data());
             return true;
           }));
  SetRate(state, c);
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgName("case")->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)
      ->UseRealTime();
}

// The references and peers first: ours reads their figures.
BENCHMARK(Memchr)->Name("Zoom8/memchr_source")->Apply(Args);
BENCHMARK(GraphicsMagick)->Name("Zoom8/GraphicsMagick_triangle")->Apply(Args);
BENCHMARK(Vips<std::uint8_t>)->Name("Zoom8/libvips_linear")->Apply(Args);
BENCHMARK(Stb)->Name("Zoom8/stb_triangle")->Apply(Args);
BENCHMARK(Ours<std::uint8_t>)->Name("Zoom8/ours")->Apply(Args);
// The float rows print no ratio; ours runs before libvips, whose worker threads may
// still be busy on the same core for a while after it returns.
BENCHMARK(Ours<float>)->Name("ZoomFloat/ours")->Apply(Args);
BENCHMARK(Vips<float>)->Name("ZoomFloat/libvips_linear")->Apply(Args);

}  // namespace
