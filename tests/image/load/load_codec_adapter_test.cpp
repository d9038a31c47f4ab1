// The codec adapter: a forced coder decodes only its own format, pixels go in and out
// byte-exact, and the zoom gives the size asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/load/imgrt.h"
#include "load_fixtures.h"

namespace imgrt = raruz::imgrt;
using load_test::Gm;
using load_test::ReadBytes;
using load_test::ScratchDir;

namespace {

// Decodes `bytes` with the coder forced to `format`; true when a picture results.
bool Decodes(const std::vector<std::uint8_t>& bytes, const char* format) {
  // A null `info` is only recorded as a failure here and the function carries on; `BlobToImage`
  // answers a null info with a null image, so the result is then simply false.
  imgrt::ImageInfo* info = imgrt::AllocateImageInfo(format);
  EXPECT_NE(info, nullptr);
  imgrt::Image* image = imgrt::BlobToImage(info, bytes.data(), bytes.size());
  imgrt::DestroyImageInfo(info);
  // The answer is taken before the image is released. A refused decode leaves null here, which
  // `DestroyImages` accepts, so both outcomes share one path.
  const bool decoded = image != nullptr;
  imgrt::DestroyImages(image);
  return decoded;
}

struct CoderCase {
  const char* file;    // made from one picture by the tool
  const char* format;  // coder forced on its bytes
  bool decodes;
};

TEST(CodecAdapter, ForcedCoderDecodesOnlyItsOwnFormat) {
  ScratchDir dir;
  Gm(dir, "convert -size 6x4 gradient:red-blue a.png");
  // Each file is converted from the same `a.png`, so the cases differ in encoding and not in the
  // picture.
  for (const char* other : {"a.jpg", "a.bmp", "a.tga", "a.gif", "a.tif", "a.ppm"}) {
    Gm(dir, std::string("convert a.png ") + other);
  }
  // Text that would select a drawing coder if content chose the coder.
  const std::string svg =
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
      "height=\"4\"><rect width=\"4\" height=\"4\" fill=\"red\"/></svg>";
  load_test::WriteBytes(dir.File("a.svg"), std::vector<std::uint8_t>(svg.begin(), svg.end()));
  // The first six rows show that each coder works on its own format, so the refusals below them
  // can't come from a coder that is simply unavailable. Each refused file is intact and merely
  // belongs to another format.
  const CoderCase cases[] = {
      {"a.png", "PNG", true},   {"a.jpg", "JPEG", true},  {"a.bmp", "BMP", true},
      {"a.tga", "TGA", true},   {"a.gif", "GIF", true},   {"a.tif", "TIFF", true},
      {"a.jpg", "PNG", false},  {"a.png", "JPEG", false}, {"a.tga", "BMP", false},
      {"a.gif", "TIFF", false}, {"a.bmp", "GIF", false},  {"a.png", "TGA", false},
      {"a.ppm", "PNG", false},  {"a.ppm", "BMP", false},  {"a.svg", "JPEG", false},
      {"a.svg", "TIFF", false}, {"a.ppm", "GIF", false},
  };
  for (const CoderCase& c : cases) {
    EXPECT_EQ(Decodes(ReadBytes(dir.File(c.file)), c.format), c.decodes)
        << c.file << " as " << c.format;
  }
}

TEST(CodecAdapter, PingReadsTheHeaderOfTheForcedCoder) {
  ScratchDir dir;
  // Unequal sides reveal swapped columns and rows, and the explicit density and unit give the
  // resolution checks known values.
  Gm(dir, "convert -size 7x5 xc:red -density 72x72 -units PixelsPerInch a.jpg");
  const std::vector<std::uint8_t> bytes = ReadBytes(dir.File("a.jpg"));
  imgrt::ImageInfo* jpeg = imgrt::AllocateImageInfo("JPEG");
  imgrt::ImageInfo* png = imgrt::AllocateImageInfo("PNG");
  imgrt::ImageAttributes attributes{};
  ASSERT_EQ(imgrt::PingBlob(jpeg, bytes.data(), bytes.size(), &attributes),
            imgrt::PingOutcome::kRead);
  EXPECT_EQ(attributes.columns, 7u);
  EXPECT_EQ(attributes.rows, 5u);
  EXPECT_FALSE(attributes.matte);
  EXPECT_EQ(attributes.units, imgrt::kUnitsPerInch);
  EXPECT_DOUBLE_EQ(attributes.xResolution, 72.0);
  // The JPEG coder has just read these same bytes, so the failure comes from forcing PNG and not
  // from damaged data.
  EXPECT_EQ(imgrt::PingBlob(png, bytes.data(), bytes.size(), &attributes),
            imgrt::PingOutcome::kFailed);
  imgrt::DestroyImageInfo(jpeg);
  imgrt::DestroyImageInfo(png);
}

TEST(CodecAdapter, CreatedPicturesExportTheSameBytes) {
  // Three by two pixels with distinct channels and alpha from clear to opaque.
  std::vector<std::uint8_t> bgra(3 * 2 * 4);
  // The values run 3, 14, 25 and so on, and the last, 23 * 11 + 3 = 256, wraps to 0. All 24 bytes
  // still differ, so a swapped channel or pixel shows. The alphas are 36, 80, 124, 168, 212 and 0.
  for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(i * 11 + 3);
  imgrt::Image* image = imgrt::CreateImage(3, 2, "BGRA", bgra.data());
  ASSERT_NE(image, nullptr);
  const imgrt::ImageAttributes attributes = imgrt::GetAttributes(image);
  EXPECT_EQ(attributes.columns, 3u);
  EXPECT_EQ(attributes.rows, 2u);
  EXPECT_TRUE(attributes.matte);

  std::vector<std::uint8_t> out(bgra.size());
  ASSERT_TRUE(imgrt::GetPixels(image, 0, 0, 3, 2, "BGRA", out.data()));
  EXPECT_EQ(out, bgra);
  // A window of the second row, without alpha.
  std::vector<std::uint8_t> window(2 * 3);
  ASSERT_TRUE(imgrt::GetPixels(image, 1, 1, 2, 1, "BGR", window.data()));
  // Row 1 starts at byte 3 * 4 = 12 and column 1 four bytes later, at 16. The alphas at 19 and 23
  // are skipped; the second pixel's alpha is 0, yet its colour must come out unchanged.
  const std::vector<std::uint8_t> expected = {bgra[16], bgra[17], bgra[18],
                                              bgra[20], bgra[21], bgra[22]};
  EXPECT_EQ(window, expected);
  imgrt::DestroyImages(image);
}

TEST(CodecAdapter, ZoomGivesTheAskedSizeAndKeepsUniformColour) {
  const std::vector<std::uint8_t> bgra(8 * 4 * 4, 0);
  std::vector<std::uint8_t> uniform = bgra;
  for (std::size_t i = 0; i < uniform.size(); i += 4) {
    uniform[i] = 40, uniform[i + 1] = 90, uniform[i + 2] = 200, uniform[i + 3] = 255;
  }
  imgrt::Image* image = imgrt::CreateImage(8, 4, "BGRA", uniform.data());
  ASSERT_NE(image, nullptr);
  // Neither 8 to 5 nor 4 to 3 is a whole ratio, so output pixels don't line up with source pixels.
  // With one colour throughout, correctly normalised filter weights must still return exactly that
  // colour.
  imgrt::Image* zoomed = imgrt::ZoomImage(image, 5, 3);
  ASSERT_NE(zoomed, nullptr);
  const imgrt::ImageAttributes attributes = imgrt::GetAttributes(zoomed);
  EXPECT_EQ(attributes.columns, 5u);
  EXPECT_EQ(attributes.rows, 3u);
  std::vector<std::uint8_t> out(5 * 3 * 4);
  ASSERT_TRUE(imgrt::GetPixels(zoomed, 0, 0, 5, 3, "BGRA", out.data()));
  for (std::size_t i = 0; i < out.size(); i += 4) {
    EXPECT_EQ(out[i], 40);
    EXPECT_EQ(out[i + 1], 90);
    EXPECT_EQ(out[i + 2], 200);
    EXPECT_EQ(out[i + 3], 255);
  }
  // The zoomed picture is separate from its source, so each is released on its own.
  imgrt::DestroyImages(zoomed);
  imgrt::DestroyImages(image);
}

TEST(CodecAdapter, MissingArgumentsAreRefused) {
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_EQ(imgrt::AllocateImageInfo(nullptr), nullptr);
  EXPECT_EQ(imgrt::AllocateImageInfo(""), nullptr);
  imgrt::ImageInfo* info = imgrt::AllocateImageInfo("PNG");
  // The info and pointer are valid here, so the zero length alone must cause the refusal.
  EXPECT_EQ(imgrt::BlobToImage(info, pixel, 0), nullptr);
  EXPECT_EQ(imgrt::BlobToImage(nullptr, pixel, sizeof pixel), nullptr);
  imgrt::DestroyImageInfo(info);
  EXPECT_EQ(imgrt::CreateImage(0, 1, "BGRA", pixel), nullptr);
  EXPECT_EQ(imgrt::CreateImage(1, 1, "BGRA", nullptr), nullptr);
  EXPECT_EQ(imgrt::ZoomImage(nullptr, 1, 1), nullptr);
  // These two calls pass by returning normally; `Decodes` relies on the first whenever a coder
  // refuses its bytes.
  imgrt::DestroyImages(nullptr);
  imgrt::DestroyImageInfo(nullptr);
}

}  // namespace
