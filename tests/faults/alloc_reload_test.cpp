// What a load does to the record it loads into, counted through the allocation seam: a
// first load into an empty record decodes into the one buffer the record then holds; a
// reload of the same size and format keeps the record's buffer; a failed load leaves
// the record as it was. For each decoder (direct PNG and JPEG, the codec library, RGBE),
// into heap and memory-mapped records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "alloc_seam.h"
#include "image/load/kv_image_load.h"
#include "image_ops.h"

namespace raruz::test {
namespace {

class LoadIntoRecord : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    Write("picture.bmp", BmpFile(61, 37));
    Write("picture.hdr", RgbeFile());
    Convert(Folder(), "picture.bmp", "picture.png");
    Convert(Folder(), "picture.bmp", "picture.jpg");
  }

  // The file cut to `keep` of its bytes, under another name of the same type.
  std::wstring Cut(const std::string& name, std::size_t keep) const {
    FileBytes bytes = Read(name);
    bytes.resize(keep);
    Write("cut-" + name, bytes);
    return WFile("cut-" + name);
  }
  // The file whole, with its last quarter zero bytes: a header that reads, pixel data
  // that breaks off.
  std::wstring Damaged(const std::string& name) const {
    FileBytes bytes = Read(name);
    std::fill(bytes.end() - std::ptrdiff_t(bytes.size() / 4), bytes.end(), 0);
    Write("damaged-" + name, bytes);
    return WFile("damaged-" + name);
  }
};

// The bytes of the buffer a create gives `image`'s picture, spare bytes included.
std::size_t BufferBytes(const _KVImage& image) {
  std::int32_t stride = 0;
  std::int32_t size = 0;
  EXPECT_TRUE(KVImageBufferSize(image.width, image.height, image.format, image.alignRows != 0,
                                &stride, &size));
  return static_cast<std::size_t>(size);
}

void Scribble(const _KVImage& image) {
  const KVImagePixels pixels(image);
  ASSERT_NE(pixels.data(), nullptr);
  std::memset(pixels.data(), 0xAB, static_cast<std::size_t>(image.stride) * image.height);
}

TEST_F(LoadIntoRecord, FirstLoadReloadAndFailure) {
  const QuietRgbe quiet;
  for (const char* name : {"picture.png", "picture.jpg", "picture.bmp", "picture.hdr"}) {
    Image reference;
    ASSERT_EQ(KVImageLoadFromFile(&reference.r, nullptr, WFile(name).c_str()), KV_OK) << name;
    const FileBytes expected = ImageState(reference.r);
    for (const std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
      const std::string what = std::string(name) + (storage == KV_STORAGE_MMF ? " mapped" : " heap");
      Image image(storage);

      // First load: the decode's own buffer becomes the record's, with no other of its
      // size (a mapped record takes none from the heap).
      {
        const alloc::ScopedCount count;
        alloc::Watch(BufferBytes(reference.r));
        ASSERT_EQ(KVImageLoadFromFile(&image.r, nullptr, WFile(name).c_str()), KV_OK) << what;
        if (storage == KV_STORAGE_HEAP) {
          EXPECT_EQ(alloc::Watched(), 1u) << what;
          EXPECT_EQ(alloc::LastWatched(), image.r.pixels) << what;
        } else {
          EXPECT_EQ(alloc::Watched(), 0u) << what;
          EXPECT_GT(image.r.mmfHandle, kMMFHandleFloor) << what;
        }
      }
      EXPECT_EQ(ImageState(image.r), expected) << what;

      // Reload of the same size and format: the same buffer, written anew.
      ASSERT_NO_FATAL_FAILURE(Scribble(image.r));
      const std::uint8_t* pixels = image.r.pixels;
      const std::uint32_t handle = image.r.mmfHandle;
      ASSERT_EQ(KVImageLoadFromFile(&image.r, nullptr, WFile(name).c_str()), KV_OK) << what;
      EXPECT_EQ(image.r.pixels, pixels) << what;
      EXPECT_EQ(image.r.mmfHandle, handle) << what;
      EXPECT_EQ(ImageState(image.r), expected) << what;

      // A failed load of the same picture cut at several points, or damaged: the record
      // and its pixels as they were.
      ASSERT_NO_FATAL_FAILURE(Scribble(image.r));
      const _KVImage before = image.r;
      const FileBytes held = ImageState(image.r);
      const std::size_t size = Read(name).size();
      for (const std::size_t keep : {size / 3, size / 2, size - size / 8, size - 1}) {
        EXPECT_LT(KVImageLoadFromFile(&image.r, nullptr, Cut(name, keep).c_str()), 0)
            << what << " cut to " << keep;
        EXPECT_EQ(std::memcmp(&image.r, &before, sizeof before), 0) << what << " cut to " << keep;
        EXPECT_EQ(ImageState(image.r), held) << what << " cut to " << keep;
      }
      // (Zero bytes are pixels to a plain bitmap, which then loads.)
      if (std::string(name) != "picture.bmp") {
        EXPECT_LT(KVImageLoadFromFile(&image.r, nullptr, Damaged(name).c_str()), 0) << what;
        EXPECT_EQ(std::memcmp(&image.r, &before, sizeof before), 0) << what << " damaged";
        EXPECT_EQ(ImageState(image.r), held) << what << " damaged";
      }
    }
  }
}

}  // namespace
}  // namespace raruz::test
