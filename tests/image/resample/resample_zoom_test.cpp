// KVZoomPixels against the plain reference, bit for bit, in both pass orders and both
// pixel kinds; uniform images; the argument rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/resample/scanline.h"
#include "image/resample/zoom.h"
#include "resample_reference.h"

namespace {

using raruz::image::KVFindFilter;
using raruz::image::PlanZoom;

// The cast comes first so that the product is taken in size_t and not in int. A seed gives the
// same bytes on every run, so a failure can be repeated.
std::vector<std::uint8_t> Noise8(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(std::size_t(w) * h * 3);
  for (auto& b : v) b = std::uint8_t(rng());
  return v;
}

// Values run from -0.25 up to 4, so the float path is fed negative samples and samples above 1,
// which a clamp like the byte path's would change.
std::vector<float> NoiseF(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.25f, 4.0f);
  std::vector<float> v(std::size_t(w) * h * 3);
  for (auto& f : v) f = d(rng);
  return v;
}

struct Size {
  int sw, sh, dw, dh;
};

// Reductions, enlargements, mixed, an unchanged axis each way, the unchanged image,
// and thin edges; PassOrdersCovered checks that both orders are among them.
const Size kSizes[] = {
    {100, 50, 65, 33}, {64, 48, 7, 5},   {13, 9, 40, 31},  {40, 31, 13, 9}, {30, 20, 45, 7},
    {30, 20, 7, 45},   {16, 16, 16, 5},  {16, 16, 5, 16},  {9, 7, 9, 7},    {1, 1, 3, 3},
    {1, 17, 5, 4},     {17, 1, 4, 5},    {300, 12, 20, 12}, {12, 300, 12, 20}, {5, 3, 11, 2},
};

bool HorizontalFirst(const Size& s) {
  const auto& tri = *KVFindFilter("triangle");
  return PlanZoom(s.sw, s.sh, s.dw, s.dh, tri, tri).horizontalFirst;
}

std::string Name(const Size& s) {
  return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "->" + std::to_string(s.dw) + "x" +
         std::to_string(s.dh);
}

TEST(ZoomPixels, PassOrdersCovered) {
  int h = 0;
  // Each plan adds 0 or 1, so h counts the horizontal-first sizes. Of the 15 sizes it must land
  // between 1 and 14: at 0 or 15 one pass order would go untested by the loops over kSizes.
  for (const Size& s : kSizes) h += HorizontalFirst(s);
  EXPECT_GT(h, 0);
  EXPECT_LT(h, int(std::size(kSizes)));
}

TEST(ZoomPixels, BytesMatchTheReference) {
  unsigned seed = 1;
  for (const Size& s : kSizes) {
    const auto src = Noise8(s.sw, s.sh, seed++);
    // The 0xCD fill makes bytes that the call leaves unwritten differ from the reference, unless
    // the expected byte happens to be 0xCD.
    std::vector<std::uint8_t> dst(std::size_t(s.dw) * s.dh * 3, 0xCD);
    ASSERT_EQ(KVZoomPixels(src.data(), s.sw, s.sh, 3, s.dw, s.dh, dst.data()), 1) << Name(s);
    EXPECT_EQ(dst, resample_ref::ZoomBytes(src, s.sw, s.sh, s.dw, s.dh)) << Name(s);
  }
}

TEST(ZoomPixels, FloatsMatchTheReference) {
  unsigned seed = 100;
  for (const Size& s : kSizes) {
    const auto src = NoiseF(s.sw, s.sh, seed++);
    std::vector<float> dst(std::size_t(s.dw) * s.dh * 3, -7.0f);
    // The fourth argument is the size of a pixel in bytes: 12 selects three floats, where the byte
    // tests pass 3.
    ASSERT_EQ(KVZoomPixels(src.data(), s.sw, s.sh, 12, s.dw, s.dh, dst.data()), 1) << Name(s);
    const auto ref = resample_ref::ZoomFloats(src, s.sw, s.sh, s.dw, s.dh);
    ASSERT_EQ(dst.size(), ref.size());
    // Compared as raw bytes, since == would let 0.0 pass for -0.0. The size check above has to
    // stop the test first, or memcmp could read past the end of ref.
    EXPECT_EQ(std::memcmp(dst.data(), ref.data(), dst.size() * sizeof(float)), 0) << Name(s);
  }
}

// Saturated and dark extremes must clamp, not wrap: a black-and-white checkerboard.
TEST(ZoomPixels, ExtremesMatchTheReference) {
  for (const Size& s : {Size{33, 21, 10, 70}, Size{33, 21, 70, 10}, Size{8, 8, 3, 3}}) {
    std::vector<std::uint8_t> src(std::size_t(s.sw) * s.sh * 3);
    for (int y = 0; y < s.sh; ++y)
      for (int x = 0; x < s.sw; ++x)
        std::memset(&src[(std::size_t(y) * s.sw + x) * 3], ((x + y) & 1) ? 255 : 0, 3);
    std::vector<std::uint8_t> dst(std::size_t(s.dw) * s.dh * 3);
    ASSERT_EQ(KVZoomPixels(src.data(), s.sw, s.sh, 3, s.dw, s.dh, dst.data()), 1);
    EXPECT_EQ(dst, resample_ref::ZoomBytes(src, s.sw, s.sh, s.dw, s.dh)) << Name(s);
  }
}

// Processors without SSSE3 filter rows with the plain kernels: the same bytes.
TEST(ZoomPixels, PlainHorizontalKernelsMatchTheReference) {
  struct PlainKernels {
    PlainKernels() { raruz::image::LimitKernels(raruz::image::KernelSet::kSse2); }
    // Runs on an early return from a failed ASSERT too, so the tests after this one are not left
    // on the plain kernels.
    ~PlainKernels() { raruz::image::LimitKernels(raruz::image::KernelSet::kAvx2); }
  } plain;
  unsigned seed = 200;
  for (const Size& s : kSizes) {
    auto src = Noise8(s.sw, s.sh, seed++);
    // Every other pixel black or white, so that the sums clamp at both ends.
    for (std::size_t i = 0; i < src.size(); i += 6) std::memset(&src[i], ((i / 6) & 1) ? 255 : 0, 3);
    std::vector<std::uint8_t> dst(std::size_t(s.dw) * s.dh * 3, 0xCD);
    ASSERT_EQ(KVZoomPixels(src.data(), s.sw, s.sh, 3, s.dw, s.dh, dst.data()), 1) << Name(s);
    EXPECT_EQ(dst, resample_ref::ZoomBytes(src, s.sw, s.sh, s.dw, s.dh)) << Name(s);
  }
}

// Needs no reference: when all source pixels are equal, weights that sum to one must give the same
// pixel back. Bytes have to match exactly, 255 included; floats may be off by 1e-6 from rounding
// in the sums.
TEST(ZoomPixels, UniformImagesStayUniform) {
  const std::uint8_t bgr[3] = {17, 200, 255};
  const float rgb[3] = {1.0f, 0.5f, 0.25f};
  for (const Size& s : kSizes) {
    std::vector<std::uint8_t> src8(std::size_t(s.sw) * s.sh * 3);
    std::vector<float> srcF(src8.size());
    for (std::size_t i = 0; i < src8.size(); ++i) {
      src8[i] = bgr[i % 3];
      srcF[i] = rgb[i % 3];
    }
    std::vector<std::uint8_t> dst8(std::size_t(s.dw) * s.dh * 3);
    std::vector<float> dstF(dst8.size());
    ASSERT_EQ(KVZoomPixels(src8.data(), s.sw, s.sh, 3, s.dw, s.dh, dst8.data()), 1);
    ASSERT_EQ(KVZoomPixels(srcF.data(), s.sw, s.sh, 12, s.dw, s.dh, dstF.data()), 1);
    for (std::size_t i = 0; i < dst8.size(); ++i) {
      ASSERT_EQ(dst8[i], bgr[i % 3]) << Name(s) << " byte " << i;
      ASSERT_NEAR(dstF[i], rgb[i % 3], 1e-6) << Name(s) << " float " << i;
    }
  }
}

// Source indices are 32-bit: a row wider than 65535 pixels is filtered over its whole
// width, not over indices cut to 16 bits.
TEST(ZoomPixels, RowsWiderThanSixteenBits) {
  // The right-hand target pixel draws on sources past 65535. Cut to 16 bits, index 65536 would
  // become 0 and 69999 would become 4463, so noise from the wrong end of the row would enter the
  // sum.
  const Size s{70000, 2, 3, 1};
  const auto src = Noise8(s.sw, s.sh, 7);
  std::vector<std::uint8_t> dst(std::size_t(s.dw) * s.dh * 3);
  ASSERT_EQ(KVZoomPixels(src.data(), s.sw, s.sh, 3, s.dw, s.dh, dst.data()), 1);
  EXPECT_EQ(dst, resample_ref::ZoomBytes(src, s.sw, s.sh, s.dw, s.dh));
}

// The filter has a single source pixel to draw on in each direction, so all nine target pixels
// must equal it; i % 3 walks its channels.
TEST(ZoomPixels, OnePixelToThreeByThree) {
  const std::uint8_t px[3] = {9, 99, 199};
  std::uint8_t dst[27] = {};
  ASSERT_EQ(KVZoomPixels(px, 1, 1, 3, 3, 3, dst), 1);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(dst[i], px[i % 3]) << i;
}

TEST(ZoomPixels, ArgumentRules) {
  std::uint8_t src[12 * 4] = {1, 2, 3};
  std::uint8_t dst[12 * 4];
  std::memset(dst, 0xAA, sizeof dst);
  EXPECT_EQ(KVZoomPixels(nullptr, 2, 2, 3, 2, 2, dst), 0);
  EXPECT_EQ(KVZoomPixels(src, 2, 2, 3, 2, 2, nullptr), 0);
  EXPECT_EQ(KVZoomPixels(src, 2, 2, 4, 1, 1, dst), 0);
  // A negative height is refused with 0, while a zero width or height further down returns 1.
  EXPECT_EQ(KVZoomPixels(src, 2, -2, 3, 1, 1, dst), 0);
  for (std::uint8_t b : dst) ASSERT_EQ(b, 0xAA) << "a refused call writes nothing";
  // An empty source writes nothing and succeeds.
  EXPECT_EQ(KVZoomPixels(src, 0, 2, 3, 2, 2, dst), 1);
  EXPECT_EQ(KVZoomPixels(src, 2, 0, 12, 2, 2, dst), 1);
  for (std::uint8_t b : dst) ASSERT_EQ(b, 0xAA);
}

}  // namespace
