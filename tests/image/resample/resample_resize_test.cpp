// KVImageResize: argument rules, plain copies, the filtered zoom for BGR and float
// images, the codec library for BGRA, resizing in place, padded rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/resample/kv_image_resize.h"
#include "image/resample/zoom.h"
#include "resample_records.h"
#include "resample_reference.h"

namespace {

std::vector<std::uint8_t> Bytes(const _KVImage& image) { return raruz::testing::PackedPixels(image); }

void Fill(_KVImage& image, unsigned seed) {
  std::mt19937 rng(seed);
  const KVImagePixels px(image);
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = px.row(image, y);
    for (std::int32_t i = 0; i < image.width * image.bytesPerPixel; ++i) row[i] = std::uint8_t(rng());
  }
}

using Image = raruz::testing::ImageRecord;

TEST(ImageResize, ArgumentsAreCheckedBeforeTheTargetIsTouched) {
  Image empty, src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 4, 4, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
  ASSERT_EQ(KVImageCreate(&dst.r, 2, 2, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
  std::uint8_t* before = dst.r.pixels;
  EXPECT_EQ(KVImageResize(&empty.r, 3, 3, &dst.r), KV_E_INVALIDARG);
  EXPECT_EQ(KVImageResize(&src.r, 0, 3, &dst.r), KV_E_INVALIDARG);
  EXPECT_EQ(KVImageResize(&src.r, 3, -1, &dst.r), KV_E_INVALIDARG);
  EXPECT_EQ(KVImageResize(nullptr, 3, 3, &dst.r), KV_E_INVALIDARG);
  EXPECT_EQ(dst.r.width, 2);
  EXPECT_EQ(dst.r.pixels, before);
}

// A mapped source whose block can no longer be reached hands the zoom no pixels: the
// zoom fails (KV_E_FAIL) for BGR and float; the codec library's wrap has no source.
TEST(ImageResize, ASourceWhoseBlockCannotBeLockedFailsTheZoom) {
  struct Case {
    std::uint32_t format;
    KVResult result;
  };
  for (const Case c : {Case{KV_FORMAT_BGR24, KV_E_FAIL}, Case{KV_FORMAT_RGBF, KV_E_FAIL},
                       Case{KV_FORMAT_BGRA32, KV_E_INVALIDARG}}) {
    SCOPED_TRACE(c.format);
    Image src(KV_STORAGE_MMF), dst;
    ASSERT_EQ(KVImageCreate(&src.r, 4, 4, c.format, &KVColorZero), KV_OK);
    const std::uint32_t gone = src.r.mmfHandle;
    MMFFree(&src.r.mmfHandle);
    src.r.mmfHandle = gone;  // still names a block to the record, which is freed
    ASSERT_TRUE(KVImageHasPixels(&src.r));
    EXPECT_EQ(KVImageResize(&src.r, 2, 2, &dst.r), c.result);
    src.r.mmfHandle = 0;
  }
}

// Formats 2 to 5 have no resampler; their own size is still a copy.
TEST(ImageResize, OtherFormatsAreRefused) {
  for (std::uint32_t format : {2u, 3u, 4u, 5u}) {
    Image src, dst;
    ASSERT_EQ(KVImageCreate(&src.r, 4, 4, format, &KVColorZero), KV_OK);
    EXPECT_EQ(KVImageResize(&src.r, 2, 2, &dst.r), KV_E_INVALIDARG) << format;
    EXPECT_EQ(KVImageResize(&src.r, 4, 4, &dst.r), KV_OK) << format;
    EXPECT_EQ(dst.r.format, format);
  }
}

TEST(ImageResize, SameSizeIsAPlainCopyAlsoInPlace) {
  Image src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 5, 3, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
  Fill(src.r, 3);
  const auto pixels = Bytes(src.r);
  ASSERT_EQ(KVImageResize(&src.r, 5, 3, &dst.r), KV_OK);
  EXPECT_EQ(Bytes(dst.r), pixels);
  ASSERT_EQ(KVImageResize(&src.r, 5, 3, nullptr), KV_OK);
  EXPECT_EQ(Bytes(src.r), pixels);
  ASSERT_EQ(KVImageResize(&src.r, 5, 3, &src.r), KV_OK);
  EXPECT_EQ(Bytes(src.r), pixels);
}

TEST(ImageResize, BgrGoesThroughTheFilteredZoom) {
  Image src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 100, 50, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
  Fill(src.r, 5);
  ASSERT_EQ(KVImageResize(&src.r, 65, 33, &dst.r), KV_OK);
  EXPECT_EQ(dst.r.width, 65);
  EXPECT_EQ(dst.r.height, 33);
  EXPECT_EQ(dst.r.format, KV_FORMAT_BGR24);
  EXPECT_EQ(Bytes(dst.r), resample_ref::ZoomBytes(Bytes(src.r), 100, 50, 65, 33));
}

TEST(ImageResize, FloatChannelsKeepTheirOwnValues) {
  Image src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 9, 7, KV_FORMAT_RGBF, &KVColorZero), KV_OK);
  {
    const KVImagePixels px(src.r);
    auto* f = reinterpret_cast<float*>(px.data());
    for (int i = 0; i < 9 * 7; ++i) {
      f[3 * i] = 1.0f;
      f[3 * i + 1] = 0.5f;
      f[3 * i + 2] = 0.25f;
    }
  }
  for (const auto& [w, h] : {std::pair{4, 3}, {20, 15}, {9, 2}}) {
    ASSERT_EQ(KVImageResize(&src.r, w, h, &dst.r), KV_OK);
    const KVImagePixels px(dst.r);
    const auto* f = reinterpret_cast<const float*>(px.data());
    for (int i = 0; i < w * h; ++i) {
      ASSERT_NEAR(f[3 * i], 1.0f, 1e-6) << i;
      ASSERT_NEAR(f[3 * i + 1], 0.5f, 1e-6) << i;
      ASSERT_NEAR(f[3 * i + 2], 0.25f, 1e-6) << i;
    }
  }
}

// BGRA goes to the codec library and comes back in B, G, R, A order with its alpha:
// a uniform half-transparent colour stays as it is, and the left and right halves of a
// two-colour picture keep their colours.
TEST(ImageResize, BgraIsScaledByTheCodecLibraryWithAlpha) {
  Image src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 16, 8, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
  {
    const KVImagePixels px(src.r);
    for (int i = 0; i < 16 * 8; ++i) {
      const std::uint8_t bgra[4] = {200, 100, 30, 128};
      std::memcpy(px.data() + 4 * i, bgra, 4);
    }
  }
  ASSERT_EQ(KVImageResize(&src.r, 5, 3, &dst.r), KV_OK);
  ASSERT_EQ(dst.r.format, KV_FORMAT_BGRA32);
  const auto uniform = Bytes(dst.r);
  for (std::size_t i = 0; i < uniform.size(); i += 4) {
    EXPECT_EQ(uniform[i], 200);
    EXPECT_EQ(uniform[i + 1], 100);
    EXPECT_EQ(uniform[i + 2], 30);
    EXPECT_EQ(uniform[i + 3], 128);
  }
  {
    const KVImagePixels px(src.r);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const std::uint8_t blue[4] = {255, 0, 0, 255}, red[4] = {0, 0, 255, 255};
        std::memcpy(px.data() + 4 * (y * 16 + x), x < 8 ? blue : red, 4);
      }
  }
  ASSERT_EQ(KVImageResize(&src.r, 4, 2, nullptr), KV_OK);
  const auto halves = Bytes(src.r);
  ASSERT_EQ(halves.size(), 4u * 2 * 4);
  EXPECT_EQ(halves[0], 255);   // left: blue
  EXPECT_EQ(halves[2], 0);
  EXPECT_EQ(halves[12], 0);    // right: red
  EXPECT_EQ(halves[14], 255);
  EXPECT_EQ(halves[15], 255);
}

// In place, the record takes the new size and keeps its storage kind.
TEST(ImageResize, InPlaceKeepsTheStorageKind) {
  for (std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
    Image img(storage);
    ASSERT_EQ(KVImageCreate(&img.r, 30, 20, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
    Fill(img.r, 9);
    const auto expected = resample_ref::ZoomBytes(Bytes(img.r), 30, 20, 7, 45);
    ASSERT_EQ(KVImageResize(&img.r, 7, 45, nullptr), KV_OK) << storage;
    EXPECT_EQ(img.r.width, 7);
    EXPECT_EQ(img.r.height, 45);
    EXPECT_EQ(img.r.storage, storage);
    EXPECT_EQ(storage == KV_STORAGE_MMF, img.r.mmfHandle > kMMFHandleFloor) << storage;
    EXPECT_EQ(Bytes(img.r), expected) << storage;
  }
}

// Rows padded to four bytes are zoomed as the pixels they hold, not as a skewed run of
// bytes, for the source and the target.
TEST(ImageResize, PaddedRowsAreZoomedAsPixels) {
  for (const auto& [srcAlign, dstAlign] : {std::pair<std::int16_t, std::int16_t>{1, 0}, {0, 1}, {1, 1}}) {
    Image src(KV_STORAGE_HEAP, srcAlign), dst(KV_STORAGE_HEAP, dstAlign);
    ASSERT_EQ(KVImageCreate(&src.r, 13, 9, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
    Fill(src.r, 11);
    ASSERT_EQ(KVImageResize(&src.r, 5, 7, &dst.r), KV_OK);
    EXPECT_EQ(dst.r.stride, dstAlign ? 16 : 15);
    EXPECT_EQ(Bytes(dst.r), resample_ref::ZoomBytes(Bytes(src.r), 13, 9, 5, 7))
        << srcAlign << ' ' << dstAlign;
  }
}

TEST(ImageResize, ZeroWidthSourceGivesTheZeroFilledTarget) {
  Image src, dst;
  ASSERT_EQ(KVImageCreate(&src.r, 0, 4, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
  ASSERT_EQ(KVImageResize(&src.r, 3, 2, &dst.r), KV_OK);
  EXPECT_EQ(Bytes(dst.r), std::vector<std::uint8_t>(18, 0));
}

TEST(ImageResize, BorrowedTargetOfAnotherSizeIsRefused) {
  Image src;
  ASSERT_EQ(KVImageCreate(&src.r, 8, 8, KV_FORMAT_BGR24, &KVColorZero), KV_OK);
  std::uint8_t memory[64] = {};
  _KVImage borrowed{};
  borrowed.storage = KV_STORAGE_BORROWED;
  borrowed.pixels = memory;
  borrowed.width = 4;
  borrowed.height = 4;
  borrowed.format = KV_FORMAT_BGR24;
  borrowed.bytesPerPixel = 3;
  borrowed.stride = 12;
  EXPECT_EQ(KVImageResize(&src.r, 3, 3, &borrowed), KV_E_INVALIDARG);
  ASSERT_EQ(KVImageResize(&src.r, 4, 4, &borrowed), KV_OK);  // its own size: filled in place
  EXPECT_EQ(borrowed.pixels, memory);
}

}  // namespace
