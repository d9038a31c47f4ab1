// Images whose pixels live in memory-mapped blocks: create, reuse, reallocation, free,
// held locks, and copies between storage kinds and row layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/record/kv_image.h"
#include "support/scratch.h"

namespace {

// Checks image records whose pixels sit in a memory-mapped block named by mmfHandle, not in a
// buffer behind pixels. A MappedImage sets its storage kind before the first KVImageCreate and
// frees itself on scope exit, also when an ASSERT returns early. Fill and Bytes reach the block
// through a KVImagePixels view, so tests can dirty it, call create, copy or free, and then look at
// bytes and handle. CopyKinds repeats one copy for pairs of storage kinds and row layouts.
struct MappedImage : _KVImage {
  explicit MappedImage(bool align = false) : _KVImage{} {
    storage = KV_STORAGE_MMF;
    alignRows = align ? 1 : 0;
  }
  ~MappedImage() { KVImageFree(this); }
  MappedImage(const MappedImage&) = delete;
  MappedImage& operator=(const MappedImage&) = delete;
};

// Returns an empty vector when the view has no memory, so a comparison fails instead of reading
// through null. The count is not checked against the block and has to fit it.
std::vector<std::uint8_t> Bytes(const _KVImage& image, std::int32_t count) {
  const KVImagePixels px(image);
  if (!px.data()) return {};
  return {px.data(), px.data() + count};
}

// Since 13 is odd, the pattern repeats after 256 bytes and no sooner, so a shifted or swapped
// short row shows up. A failed ASSERT here leaves just this helper, and the calling test goes on.
void Fill(const _KVImage& image, std::int32_t count, std::uint8_t seed) {
  const KVImagePixels px(image);
  ASSERT_NE(nullptr, px.data());
  for (std::int32_t i = 0; i < count; ++i) px.data()[i] = static_cast<std::uint8_t>(seed + i * 13);
}

TEST(MappedImage, BackingFilesStayInTheTestsOwnTemporaryFolder) {
  const std::string tmp = raruz::test::TempPathVariable();
  ASSERT_FALSE(tmp.empty());
  EXPECT_NE(std::string::npos, tmp.find("image-tmp-")) << tmp;
  MappedImage image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 64, 64, 0, &KVColorZero));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(tmp) / "KVTmp"));
}

TEST(MappedImage, CreateReuseReallocateAndFree) {
  MappedImage image(true);
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 3, 2, 1, &KVColorZero));
  EXPECT_EQ(nullptr, image.pixels);
  EXPECT_GT(image.mmfHandle, kMMFHandleFloor);
  EXPECT_TRUE(KVImageHasPixels(&image));
  // Three 3-byte pixels take 9 bytes, rounded up to 12. Two such rows make 24, and one spare byte
  // gives the 25 used below.
  EXPECT_EQ(12, image.stride);
  EXPECT_GE(MMFGetSize(image.mmfHandle), 25u);
  EXPECT_EQ(std::vector<std::uint8_t>(25, 0), Bytes(image, 25));

  // The same size and format keeps the block and clears it.
  const std::uint32_t first = image.mmfHandle;
  Fill(image, 25, 1);
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 3, 2, 1, &KVColorZero));
  EXPECT_EQ(first, image.mmfHandle);
  // Compares the 24 row bytes and leaves the spare byte out, because reuse clears rows.
  EXPECT_EQ(std::vector<std::uint8_t>(24, 0), Bytes(image, 24));

  // Another size gets a fresh zeroed block, also where the old one held data.
  Fill(image, 25, 9);
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 40, 30, 0, &KVColorZero));
  EXPECT_GT(image.mmfHandle, kMMFHandleFloor);
  EXPECT_EQ(std::vector<std::uint8_t>(4800, 0), Bytes(image, 4800));

  // Free zeroes the handle in the record, so it is saved first to ask afterwards whether the block
  // itself is gone.
  const std::uint32_t last = image.mmfHandle;
  KVImageFree(&image);
  EXPECT_EQ(0u, image.mmfHandle);
  EXPECT_EQ(0u, MMFGetSize(last));
  EXPECT_FALSE(KVImageHasPixels(&image));
  // The storage kind and row alignment survive the free, so the emptied record can be created
  // again as a mapped one.
  EXPECT_EQ(KV_STORAGE_MMF, image.storage);
  EXPECT_EQ(1, image.alignRows);
}

TEST(MappedImage, LocksHeldThroughTheRecordAreReleasedByCreateAndFree) {
  MappedImage image;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 16, 16, 0, &KVColorZero));
  for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, MMFLock(image.mmfHandle));
  // Set by hand to match the three MMFLock calls above, since locking by handle does not go
  // through the record.
  image.lockCount = 3;
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 16, 16, 0, &KVColorZero));
  EXPECT_EQ(0, image.lockCount);

  ASSERT_NE(nullptr, MMFLock(image.mmfHandle));
  image.lockCount = 1;
  KVImageFree(&image);
  EXPECT_EQ(0, image.lockCount);
  EXPECT_EQ(0u, image.mmfHandle);
}

// ---- Copies between storage kinds ------------------------------------------------

struct KindCase {
  std::int16_t srcStorage, dstStorage;
  bool srcAlign, dstAlign;
};

class CopyKinds : public testing::TestWithParam<KindCase> {};

TEST_P(CopyKinds, PixelsArriveWhole) {
  const KindCase& c = GetParam();
  // At width 5 these formats have rows of 15, 20 and 60 bytes, so alignment changes the stride for
  // format 1 alone, from 15 to 16.
  for (const std::uint32_t format : {1u, 0u, 6u}) {
    const std::int32_t w = 5, h = 7;
    _KVImage src{}, dst{};
    src.storage = c.srcStorage;
    src.alignRows = c.srcAlign;
    dst.storage = c.dstStorage;
    dst.alignRows = c.dstAlign;
    ASSERT_EQ(KV_OK, KVImageCreate(&src, w, h, format, &KVColorZero));
    // Covers the source's row padding as well, 16 x 7 = 112 bytes for an aligned format 1 image.
    Fill(src, src.stride * h, static_cast<std::uint8_t>(format + 3));
    ASSERT_EQ(KV_OK, KVImageCopy(&dst, &src));

    std::int32_t stride = 0, size = 0;
    ASSERT_TRUE(KVImageBufferSize(w, h, format, c.dstAlign, &stride, &size));
    EXPECT_EQ(stride, dst.stride);
    {
      // The inner block ends both views before the records are freed below.
      const KVImagePixels a(src), b(dst);
      ASSERT_NE(nullptr, b.data());
      const std::size_t row = std::size_t(w) * kKVBytesPerPixel[format];
      for (std::int32_t y = 0; y < h; ++y) {
        EXPECT_EQ(0, std::memcmp(a.row(src, y), b.row(dst, y), row)) << "format " << format << " row " << y;
      }
    }
    KVImageFree(&src);
    KVImageFree(&dst);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HeapAndMapped, CopyKinds,
    testing::Values(KindCase{KV_STORAGE_HEAP, KV_STORAGE_MMF, false, true},
                    KindCase{KV_STORAGE_MMF, KV_STORAGE_HEAP, true, false},
                    KindCase{KV_STORAGE_MMF, KV_STORAGE_MMF, false, false},
                    KindCase{KV_STORAGE_MMF, KV_STORAGE_MMF, true, false}));

TEST(MappedImage, CopyIntoAMappedRecordOfTheSameSizeKeepsItsBlock) {
  MappedImage src, dst;
  ASSERT_EQ(KV_OK, KVImageCreate(&src, 9, 4, 5, &KVColorZero));
  Fill(src, 9 * 4, 40);
  ASSERT_EQ(KV_OK, KVImageCreate(&dst, 9, 4, 5, &KVColorZero));
  // An equal handle after the copy shows that the pixels went into the existing block. Format 5
  // has one byte per pixel, so the packed image is 9 x 4 = 36 bytes.
  const std::uint32_t block = dst.mmfHandle;
  ASSERT_EQ(KV_OK, KVImageCopy(&dst, &src));
  EXPECT_EQ(block, dst.mmfHandle);
  EXPECT_EQ(Bytes(src, 36), Bytes(dst, 36));
}

}  // namespace
