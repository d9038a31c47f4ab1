// Fuzz target: the filtered zoom over buffers of exactly their size. The first bytes
// choose the kernel set, the buffers (heap, against an untouchable page at either end,
// image records on the heap or in mapped memory, rows packed or padded, into another
// record or in place), the pixel kind and the four sizes; the rest are the pixels,
// repeated to fill the source. The result must be the plain reference's, bit for bit;
// the sanitizers and the guard pages judge every read and write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../image/resample/guarded_bytes.h"
#include "../image/resample/resample_records.h"
#include "../image/resample/resample_reference.h"
#include "image/resample/kv_image_resize.h"
#include "image/resample/scanline.h"

namespace {

using raruz::image::KernelSet;
using raruz::testing::GuardedBytes;

enum class Buffers { kHeap, kGuardEnd, kGuardFront, kRecordHeap, kRecordMapped, kRecordPadded };
constexpr int kBufferKinds = 6;
constexpr std::size_t kHeader = 6;

struct Input {
  KernelSet kernels;
  Buffers buffers;
  bool inPlace;
  bool floats;
  int sw, sh, dw, dh;
};

// Pixels from the input's bytes; floats are finite, so that every path rounds alike.
template <class T>
std::vector<T> Pixels(const std::uint8_t* data, std::size_t size, std::size_t n) {
  std::vector<T> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = size ? data[i % size] : 0;
    if constexpr (sizeof(T) == 1) {
      v[i] = b;
    } else {
      v[i] = (float(b) - 64.0f) / 32.0f;
    }
  }
  return v;
}

template <class T>
std::vector<std::uint8_t> Reference(const std::vector<T>& src, const Input& in) {
  std::vector<std::uint8_t> out(std::size_t(in.dw) * in.dh * 3 * sizeof(T));
  if (out.empty() || in.sw == 0 || in.sh == 0) return out;  // nothing written: zeros
  if constexpr (sizeof(T) == 1) {
    const auto r = resample_ref::ZoomBytes(src, in.sw, in.sh, in.dw, in.dh);
    std::memcpy(out.data(), r.data(), out.size());
  } else {
    const auto r = resample_ref::ZoomFloats(src, in.sw, in.sh, in.dw, in.dh);
    std::memcpy(out.data(), r.data(), out.size());
  }
  return out;
}

// KVZoomPixels over exact buffers; the destination starts zeroed, as a target does.
std::vector<std::uint8_t> ZoomBuffers(const std::vector<std::uint8_t>& src, const Input& in,
                                      std::size_t dstBytes) {
  std::vector<std::uint8_t> result(dstBytes);
  const int bpp = in.floats ? 12 : 3;
  if (in.buffers == Buffers::kHeap) {  // new[] of 0 bytes is a pointer too
    const std::unique_ptr<std::uint8_t[]> a(new std::uint8_t[src.size()]);
    const std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[dstBytes]());
    if (!src.empty()) std::memcpy(a.get(), src.data(), src.size());
    if (KVZoomPixels(a.get(), in.sw, in.sh, bpp, in.dw, in.dh, b.get()) != 1) std::abort();
    if (dstBytes) std::memcpy(result.data(), b.get(), dstBytes);
    return result;
  }
  const bool front = in.buffers == Buffers::kGuardFront;
  GuardedBytes a(src.size(), front), b(dstBytes, !front);
  if (!src.empty()) std::memcpy(a.data(), src.data(), src.size());
  std::memset(b.data(), 0, dstBytes);
  if (KVZoomPixels(a.data(), in.sw, in.sh, bpp, in.dw, in.dh, b.data()) != 1) std::abort();
  if (dstBytes) std::memcpy(result.data(), b.data(), dstBytes);
  return result;
}

// KVImageResize between records of the chosen storage and row layout.
std::vector<std::uint8_t> ZoomRecords(const std::vector<std::uint8_t>& src, const Input& in) {
  _KVImage a{}, b{};
  a.storage = b.storage = in.buffers == Buffers::kRecordMapped ? KV_STORAGE_MMF : KV_STORAGE_HEAP;
  a.alignRows = b.alignRows = in.buffers == Buffers::kRecordPadded ? 1 : 0;
  const std::uint32_t format = in.floats ? KV_FORMAT_RGBF : KV_FORMAT_BGR24;
  std::vector<std::uint8_t> out;
  if (KVImageCreate(&a, in.sw, in.sh, format, &KVColorZero) == KV_OK) {
    {
      const KVImagePixels px(a);
      const std::size_t row = std::size_t(in.sw) * a.bytesPerPixel;
      for (int y = 0; y < in.sh && row != 0 && px.data() != nullptr; ++y) {
        std::memcpy(px.row(a, y), src.data() + y * row, row);
      }
    }
    _KVImage* target = in.inPlace ? nullptr : &b;
    const KVResult r = KVImageResize(&a, in.dw, in.dh, target);
    const _KVImage& done = in.inPlace ? a : b;
    if (r == KV_OK) {
      if (done.width != in.dw || done.height != in.dh || done.format != format) std::abort();
      out = raruz::testing::PackedPixels(done);
      if (out.empty()) std::abort();
    } else if (in.dw >= 1 && in.dh >= 1 && r != KV_E_OUTOFMEMORY) {
      std::abort();  // every size of at least 1 scales
    }
  }
  KVImageFree(&a);
  KVImageFree(&b);
  return out;
}

template <class T>
void Run(const Input& in, const std::uint8_t* data, std::size_t size) {
  const auto pixels = Pixels<T>(data, size, std::size_t(in.sw) * in.sh * 3);
  std::vector<std::uint8_t> src(pixels.size() * sizeof(T));
  if (!src.empty()) std::memcpy(src.data(), pixels.data(), src.size());
  const std::size_t dstBytes = std::size_t(in.dw) * in.dh * 3 * sizeof(T);
  const bool records = int(in.buffers) >= int(Buffers::kRecordHeap);
  if (records) {
    const auto got = ZoomRecords(src, in);
    if (in.dw < 1 || in.dh < 1 || got.empty()) return;
    if (got != Reference(pixels, in)) std::abort();
    return;
  }
  const auto got = ZoomBuffers(src, in, dstBytes);
  if (got != Reference(pixels, in)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  Input in{};
  in.kernels = KernelSet(data[0] & 3);
  in.buffers = Buffers((data[0] >> 2) % kBufferKinds);
  in.inPlace = (data[0] & 0x80) != 0;
  in.floats = (data[1] & 1) != 0;
  in.sw = data[2];
  in.sh = data[3];
  in.dw = data[4];
  in.dh = data[5];
  // Large sizes from a second bit: a reduction of a whole photograph row stays cheap.
  if (data[1] & 2) in.sw *= 16;
  if (data[1] & 4) in.sh *= 16;
  if (in.sw * in.sh > (1 << 18)) return 0;
  raruz::image::LimitKernels(in.kernels);
  if (in.floats) {
    Run<float>(in, data + kHeader, size - kHeader);
  } else {
    Run<std::uint8_t>(in, data + kHeader, size - kHeader);
  }
  raruz::image::LimitKernels(KernelSet::kAvx2);
  return 0;
}
