// A host that uses the codec library itself: its process-wide resource limits are what
// it set, before and after every load, resize and pixel-limit change through the
// library, while the library's own limits still hold inside its own calls. This program
// plays that host, so it is the one test file that includes the codec library.
#include <gtest/gtest.h>

#include <magick/api.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/load/kv_image_load.h"
#include "image/resample/kv_image_resize.h"
#include "load_fixtures.h"

using load_test::Gm;
using load_test::ReadBytes;
using load_test::ScratchDir;
using load_test::Wide;

namespace {

constexpr std::array kResources = {ThreadsResource, DiskResource,   MapResource,   MemoryResource,
                                   PixelsResource,  WidthResource, HeightResource};
using Limits = std::array<magick_int64_t, kResources.size()>;

Limits HostLimits() {
  Limits limits{};
  for (std::size_t i = 0; i < kResources.size(); ++i) {
    limits[i] = GetMagickResourceLimit(kResources[i]);
  }
  return limits;
}

void SetHostLimits(const Limits& limits) {
  for (std::size_t i = 0; i < kResources.size(); ++i) {
    ASSERT_EQ(SetMagickResourceLimit(kResources[i], limits[i]), MagickPass) << i;
  }
}

std::string Show(const Limits& limits) {
  std::string out;
  for (const magick_int64_t v : limits) out += std::to_string(v) + " ";
  return out;
}

// The host's own decode of a file through the codec library.
bool HostDecodes(const std::vector<std::uint8_t>& bytes, unsigned long columns) {
  ImageInfo* info = CloneImageInfo(nullptr);
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  Image* image = BlobToImage(info, bytes.data(), bytes.size(), &exception);
  const bool decoded = image != nullptr && image->columns == columns;
  if (image != nullptr) DestroyImageList(image);
  DestroyExceptionInfo(&exception);
  DestroyImageInfo(info);
  return decoded;
}

TEST(HostCodecSettings, TheHostsLimitsStayWhileTheLibrarysHoldInItsCalls) {
  ScratchDir dir;
  // The host starts the codec library before the library does (without its signal
  // handlers, which this test program does not want).
  ExceptionInfo started;
  GetExceptionInfo(&started);
  ASSERT_EQ(InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &started), MagickPass);
  DestroyExceptionInfo(&started);
  const Limits original = HostLimits();
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 40x30 plasma:fractal a.png"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert a.png a.jpg"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert a.png a.bmp"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert a.png a.tga"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 1001x1000 xc:gray wide.tga"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 3000x3000 xc:gray big.png"));
  const std::vector<std::uint8_t> big = ReadBytes(dir.File("big.png"));

  // The host sets its limits before the library's first call, and other ones after.
  const Limits settings[] = {
      {4, 8LL << 30, 1LL << 30, 3LL << 30, 50'000'000, 40'000, 40'000},
      {2, 4LL << 30, 2LL << 30, 5LL << 30, 60'000'000, 50'000, 50'000},
  };
  for (const Limits& setting : settings) {
    ASSERT_NO_FATAL_FAILURE(SetHostLimits(setting));
    const Limits host = HostLimits();
    for (const char* name : {"a.png", "a.jpg", "a.bmp", "a.tga"}) {
      _KVImage image{};
      EXPECT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File(name)).c_str()), KV_OK) << name;
      EXPECT_EQ(Show(HostLimits()), Show(host)) << "after loading " << name;
      // A BGRA resize goes through the codec library's zoom.
      ASSERT_EQ(KVImageCreate(&image, 8, 8, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
      EXPECT_EQ(KVImageResize(&image, 16, 4, nullptr), KV_OK) << name;
      EXPECT_EQ(Show(HostLimits()), Show(host)) << "after a resize";
      KVImageFree(&image);
    }

    const std::uint32_t before = KVImageSetPixelLimit(1'000'000);
    EXPECT_EQ(Show(HostLimits()), Show(host)) << "after the pixel limit was set";
    // The host's own picture of 9,000,000 pixels is the host's business.
    EXPECT_TRUE(HostDecodes(big, 3000));
    // The library's own calls are held to its limit: on the header, and inside the codec
    // library's own zoom, which the host would let through.
    _KVImage image{};
    EXPECT_STREQ(KVResultName(KVImageLoadFromFile(&image, nullptr,
                                                  Wide(dir.File("wide.tga")).c_str())),
                 "KV_E_OUTOFMEMORY");
    ASSERT_EQ(KVImageCreate(&image, 8, 8, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
    EXPECT_LT(KVImageResize(&image, 1001, 1000, nullptr), 0);
    EXPECT_EQ(KVImageResize(&image, 1000, 1000, nullptr), KV_OK);
    KVImageFree(&image);
    EXPECT_EQ(Show(HostLimits()), Show(host)) << "after the library's refusals";
    KVImageSetPixelLimit(before);
    EXPECT_EQ(Show(HostLimits()), Show(host)) << "after the pixel limit was put back";
  }
  SetHostLimits(original);
}

}  // namespace
