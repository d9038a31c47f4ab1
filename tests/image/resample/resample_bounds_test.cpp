// The zoom reads only the bytes of the source's rows and writes only the destination's,
// for every width, height and pixel size: buffers of exactly their size sit against a
// page that cannot be touched (and on the heap, for the sanitizers), and every kernel
// set the processor has runs each case against the plain reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guarded_bytes.h"
#include "image/resample/kv_image_resize.h"
#include "image/resample/scanline.h"
#include "resample_records.h"
#include "resample_reference.h"

namespace {

using raruz::image::KernelSet;
using raruz::testing::GuardedBytes;
using raruz::testing::ImageRecord;
using raruz::testing::PackedPixels;

// Runs the body once for each kernel set this processor has, then restores them all.
template <class Body>
void ForEachKernelSet(Body body) {
  const KernelSet best = raruz::image::SupportedKernels();
  for (int k = 0; k <= int(best); ++k) {
    raruz::image::LimitKernels(KernelSet(k));
    body(KernelSet(k));
  }
  raruz::image::LimitKernels(KernelSet::kAvx2);
}

struct Size {
  int sw, sh, dw, dh;
};

std::string Name(const Size& s, int bpp, KernelSet k) {
  return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "->" + std::to_string(s.dw) + "x" +
         std::to_string(s.dh) + " bpp " + std::to_string(bpp) + " kernels " +
         std::to_string(int(k));
}

// Sources of every width and height up to 9 (the tails of every vector width), each
// enlarged, reduced and mixed; the thin sizes that were seen to read past the end; and
// rows long enough for the widest kernels in both pass orders, with many vertical taps
// (rows fetched ahead) and more than the register form holds (column blocks).
std::vector<Size> Sizes() {
  std::vector<Size> sizes = {{1, 2, 1, 3},    {1, 20, 3, 65},  {1, 64, 1, 65},  {1, 10, 2, 50},
                             {2, 64, 2, 65},  {1, 3, 65, 65},  {65, 1, 3, 2},   {40, 3, 17, 9},
                             {17, 33, 5, 65}, {130, 2, 65, 65}, {64, 5, 9, 40}, {45, 7, 30, 20},
                             {200, 40, 3, 2}, {40, 600, 9, 2},  {11, 300, 2, 1}, {1000, 3, 7, 1},
                             {21, 19, 67, 61}, {400, 60, 300, 3}};
  for (int w = 1; w <= 9; ++w) {
    for (int h = 1; h <= 9; ++h) {
      sizes.push_back({w, h, w, 2 * h + 1});
      sizes.push_back({w, h, 2 * w + 1, 3 * h});
      sizes.push_back({w, h, (w + 1) / 2, (h + 2) / 3});
      sizes.push_back({w, h, 3 * w + 2, (h + 1) / 2});
      sizes.push_back({w, h, (w + 2) / 3, 2 * h + 3});
    }
  }
  return sizes;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = std::uint8_t(rng());
  return v;
}

std::vector<float> NoiseFloats(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.5f, 2.0f);
  std::vector<float> v(n);
  for (auto& f : v) f = d(rng);
  return v;
}

// The source and destination as guarded buffers of exactly w x h x bpp bytes, on the
// given sides; the result is compared with the reference byte for byte.
void ZoomGuarded(const Size& s, int bpp, bool front, const std::vector<std::uint8_t>& src,
                 const std::vector<std::uint8_t>& expected, const std::string& name) {
  GuardedBytes in(src.size(), front), out(expected.size(), !front);
  std::memcpy(in.data(), src.data(), src.size());
  ASSERT_EQ(KVZoomPixels(in.data(), s.sw, s.sh, bpp, s.dw, s.dh, out.data()), 1) << name;
  EXPECT_EQ(std::memcmp(out.data(), expected.data(), expected.size()), 0) << name;
}

template <class T>
std::vector<std::uint8_t> AsBytes(const std::vector<T>& v) {
  std::vector<std::uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST(ZoomBounds, ExactBuffersEveryKernelSet) {
  unsigned seed = 1;
  for (const Size& s : Sizes()) {
    const std::size_t n = std::size_t(s.sw) * s.sh * 3;
    const auto src8 = NoiseBytes(n, seed);
    const auto srcF = NoiseFloats(n, seed++);
    const auto ref8 = resample_ref::ZoomBytes(src8, s.sw, s.sh, s.dw, s.dh);
    const auto refF = AsBytes(resample_ref::ZoomFloats(srcF, s.sw, s.sh, s.dw, s.dh));
    ForEachKernelSet([&](KernelSet k) {
      for (bool front : {false, true}) {
        ZoomGuarded(s, 3, front, src8, ref8, Name(s, 3, k));
        ZoomGuarded(s, 12, front, AsBytes(srcF), refF, Name(s, 12, k));
      }
      // Heap buffers of exactly their size, for the address sanitizer.
      std::vector<std::uint8_t> in8 = src8, out8(ref8.size());
      ASSERT_EQ(KVZoomPixels(in8.data(), s.sw, s.sh, 3, s.dw, s.dh, out8.data()), 1);
      EXPECT_EQ(out8, ref8) << Name(s, 3, k);
    });
  }
}

// Through KVImageResize: heap and mapped records, rows packed and padded, into another
// record and in place, BGR and float, thin sources enlarged and reduced (the thumbnail
// fit among them).
TEST(ZoomBounds, ImageResizeOfThinRecords) {
  const Size sizes[] = {{1, 2, 1, 3}, {1, 20, 3, 65}, {1, 64, 1, 65}, {1, 10, 2, 50},
                        {2, 5, 65, 65}, {3, 130, 1, 65}, {7, 1, 65, 2}, {5, 4, 2, 9}};
  unsigned seed = 50;
  for (const Size& s : sizes) {
    for (std::uint32_t format : {std::uint32_t(KV_FORMAT_BGR24), std::uint32_t(KV_FORMAT_RGBF)}) {
      const std::size_t n = std::size_t(s.sw) * s.sh * 3;
      const bool bytes = format == KV_FORMAT_BGR24;
      const auto src = bytes ? NoiseBytes(n, seed) : AsBytes(NoiseFloats(n, seed));
      ++seed;
      std::vector<float> srcF(bytes ? 0 : n);
      if (!bytes) std::memcpy(srcF.data(), src.data(), src.size());
      const auto expected = bytes ? resample_ref::ZoomBytes(src, s.sw, s.sh, s.dw, s.dh)
                                  : AsBytes(resample_ref::ZoomFloats(srcF, s.sw, s.sh, s.dw, s.dh));
      for (std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
        for (std::int16_t align : {std::int16_t(0), std::int16_t(1)}) {
          for (bool inPlace : {false, true}) {
            const std::string name = Name(s, bytes ? 3 : 12, KernelSet::kAvx2) + " storage " +
                                     std::to_string(storage) + " align " +
                                     std::to_string(align) + (inPlace ? " in place" : "");
            ImageRecord a(storage, align), b(storage, align);
            ASSERT_EQ(KVImageCreate(&a.r, s.sw, s.sh, format, &KVColorZero), KV_OK) << name;
            {
              const KVImagePixels px(a.r);
              const std::size_t row = std::size_t(s.sw) * a.r.bytesPerPixel;
              for (int y = 0; y < s.sh; ++y) std::memcpy(px.row(a.r, y), &src[y * row], row);
            }
            _KVImage* target = inPlace ? nullptr : &b.r;
            ASSERT_EQ(KVImageResize(&a.r, s.dw, s.dh, target), KV_OK) << name;
            EXPECT_EQ(PackedPixels(inPlace ? a.r : b.r), expected) << name;
          }
        }
      }
    }
  }
}

}  // namespace
