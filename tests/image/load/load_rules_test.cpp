// The loader's rules on a decoded picture: PNG transparency, resolution, and what
// happens to the image record it loads into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/load/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::Gm;
using load_test::ScratchDir;
using load_test::Wide;
using load_test::WriteBytes;

namespace {

// Three RGBA pixels of colour (10, 20, 30): alpha 128, 129 and 0.
void MakeHalfClear(const ScratchDir& dir, const std::string& file) {
  // The raw file has no header, so the command has to state its shape: 3 x 1 pixels of four 8-bit
  // samples, 12 bytes in all. Alpha 128 and 129 lie on either side of the whitening limit.
  WriteBytes(dir.File("px.rgba"), {10, 20, 30, 128, 10, 20, 30, 129, 10, 20, 30, 0});
  Gm(dir, "convert -size 3x1 -depth 8 rgba:px.rgba " + file);
}

// Copies height x stride bytes, so any padding at the row ends is included. The copy is
// independent of the image and stays valid after the image is loaded into again or freed.
std::vector<std::uint8_t> Pixels(const _KVImage& image) {
  const KVImagePixels pixels(image);
  return {pixels.data(), pixels.data() + image.height * image.stride};
}

TEST(LoadPngRule, HalfClearPixelsTurnWhiteOnlyInPngFiles) {
  ScratchDir dir;
  // Expected bytes are in B, G, R, A order, so the source colour (10, 20, 30) reads 30, 20, 10.
  // Alpha 128 and 0 turn the colour white while alpha 129 does not, and the alpha byte itself is
  // kept in every pixel.
  const std::vector<std::uint8_t> whitened = {255, 255, 255, 128, 30, 20, 10, 129,
                                              255, 255, 255, 0};
  const std::vector<std::uint8_t> kept = {30, 20, 10, 128, 30, 20, 10, 129, 30, 20, 10, 0};
  const struct {
    const char* file;
    const char* writer;  // the tool's coder, when the name says otherwise
    // Points at one of the two vectors above, which outlive the table.
    const std::vector<std::uint8_t>* expected;
  } cases[] = {
      {"a.png", "", &whitened},
      {"b.PnG", "PNG:", &whitened},     // the extension in any case
      {"c.tga", "", &kept},             // alpha, but no ".png"
      {"png-bytes.tga", "PNG:", &kept}, // PNG content, but no ".png"
      {"d.tif", "", &kept},
  };
  for (const auto& c : cases) {
    // The writer prefix picks the coder in the command only: "PNG:" + "b.PnG" writes PNG data to
    // b.PnG, and the load below uses the bare name. A fatal failure inside the helper returns only
    // from the helper, so the macro is what ends the test.
    ASSERT_NO_FATAL_FAILURE(MakeHalfClear(dir, std::string(c.writer) + c.file));
    _KVImage image{};
    ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File(c.file)).c_str()), KV_OK)
        << c.file;
    // Checked before the bytes, as the expected vectors hold four bytes a pixel.
    ASSERT_EQ(image.format, KV_FORMAT_BGRA32) << c.file;
    EXPECT_EQ(Pixels(image), *c.expected) << c.file;
    KVImageFree(&image);
  }
}

TEST(LoadPngRule, PngWithoutAlphaIsBgrAndUntouched) {
  ScratchDir dir;
  // Two pixels without alpha: (10, 20, 30) and black. Neither may be whitened although the name
  // ends in ".png".
  WriteBytes(dir.File("px.rgb"), {10, 20, 30, 0, 0, 0});
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 2x1 -depth 8 rgb:px.rgb a.png"));
  _KVImage image{};
  ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("a.png")).c_str()), KV_OK);
  EXPECT_EQ(image.format, KV_FORMAT_BGR24);
  const KVImagePixels pixels(image);
  // Compares just the 2 x 3 = 6 picture bytes, so the result does not depend on the stride.
  EXPECT_EQ(std::vector<std::uint8_t>(pixels.data(), pixels.data() + 6),
            (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 0}));
  KVImageFree(&image);
}

TEST(LoadResolution, UnitsDecideTheDpi) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Units 1 are per inch and 2 per centimetre. Only the centimetre case adds 0.5 before
  // truncating, which is why 99.9 per inch gives 99. Units 0 give 300 whatever the number. Values
  // beyond the int32 range must be clamped and NaN handled before the conversion, as C++ leaves
  // such a cast undefined.
  const struct {
    double resolution;
    int units;
    std::int32_t dpi;
  } cases[] = {
      {37.8, 2, 96},     // 37.8 x 2.54 + 0.5 = 96.512
      {29.25, 2, 74},    // 72 dpi stored as 2835 pixels a metre
      {72.0, 1, 72},     {99.9, 1, 99},  // per inch: kept, truncated
      {0.0, 1, 0},       {0.0, 2, 0},    // a stated zero stays zero
      {5.0, 0, 300},     {0.0, 0, 300},  // undefined units
      {nan, 1, 0},       {1e300, 1, std::numeric_limits<std::int32_t>::max()},
      {-1e300, 2, std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KVResolutionToDpi(c.resolution, c.units), c.dpi)
        << c.resolution << " in units " << c.units;
  }
}

TEST(LoadResolution, FromFiles) {
  ScratchDir dir;
  // Files without a density option must come out at 300. The cases 72x150 and 200x100 have unequal
  // axes, so swapping X and Y would show.
  const struct {
    const char* options;
    const char* file;
    std::int32_t dpiX, dpiY;
  } cases[] = {
      {"", "none.png", 300, 300},
      {"-density 37.8x37.8 -units PixelsPerCentimeter", "cm.png", 96, 96},
      {"-density 72x150 -units PixelsPerInch", "inch.jpg", 72, 150},
      {"-density 96x96 -units PixelsPerInch", "inch.bmp", 96, 96},
      {"-density 200x100 -units PixelsPerInch", "inch.tif", 200, 100},
      {"", "none.gif", 300, 300},
      {"", "none.tga", 300, 300},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(
        Gm(dir, std::string("convert -size 3x2 xc:red ") + c.options + " " + c.file));
    _KVImage image{};
    ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File(c.file)).c_str()), KV_OK)
        << c.file;
    EXPECT_EQ(image.dpiX, c.dpiX) << c.file;
    EXPECT_EQ(image.dpiY, c.dpiY) << c.file;
    KVImageFree(&image);
  }
  // A bitmap whose resolution fields are zero reports pixels per centimetre of 0.
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 3x2 xc:red zero.bmp"));
  std::vector<std::uint8_t> bmp = load_test::ReadBytes(dir.File("zero.bmp"));
  // Bytes 38 to 45 are the horizontal and vertical pixels per metre, four bytes each: 14 bytes of
  // file header, then 24 into the info header.
  std::memset(&bmp[38], 0, 8);
  WriteBytes(dir.File("zero.bmp"), bmp);
  _KVImage image{};
  ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("zero.bmp")).c_str()), KV_OK);
  // The units are known here, so the 300 for undefined units does not apply: 0 x 2.54 + 0.5 = 0.5,
  // which truncates to 0.
  EXPECT_EQ(image.dpiX, 0);
  EXPECT_EQ(image.dpiY, 0);
  KVImageFree(&image);
}

TEST(LoadRecord, SameSizeAndFormatReuseTheBuffer) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 5x3 xc:red a.bmp"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 5x3 xc:blue b.bmp"));
  _KVImage image{};
  ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("a.bmp")).c_str()), KV_OK);
  // Only an address to compare with; the image still owns the memory. Both files are 5 x 3 in the
  // same format, so the second load must write into this buffer.
  const std::uint8_t* buffer = image.pixels;
  ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("b.bmp")).c_str()), KV_OK);
  EXPECT_EQ(image.pixels, buffer);
  // Red would read 0, 0, 255 here. Without this check, a second load that did nothing would also
  // keep the pointer.
  EXPECT_EQ(Pixels(image)[0], 255);  // blue now, in B, G, R order
  EXPECT_EQ(Pixels(image)[2], 0);
  KVImageFree(&image);
}

TEST(LoadRecord, AlignedRowsGetEachRowAtItsStride) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 5x4 plasma:fractal a.png"));
  _KVImage packed{};
  _KVImage aligned{};
  // Must be set before the load, which lays out the rows by it. Five BGR pixels take 15 bytes, so
  // the packed stride is 15 and the aligned one 16, with one byte of padding.
  aligned.alignRows = 1;
  ASSERT_EQ(KVImageLoadFromFile(&packed, nullptr, Wide(dir.File("a.png")).c_str()), KV_OK);
  ASSERT_EQ(KVImageLoadFromFile(&aligned, nullptr, Wide(dir.File("a.png")).c_str()), KV_OK);
  ASSERT_EQ(packed.stride, 15);
  ASSERT_EQ(aligned.stride, 16);
  const KVImagePixels a(packed);
  const KVImagePixels b(aligned);
  for (int y = 0; y < 4; ++y) {
    // Each image is addressed through its own stride, and only the 15 picture bytes are compared,
    // which leaves the padding byte out.
    EXPECT_EQ(std::memcmp(a.row(packed, y), b.row(aligned, y), 15), 0) << "row " << y;
  }
  KVImageFree(&packed);
  KVImageFree(&aligned);
}

TEST(LoadRecord, FailedPngLoadLeavesTheHeldPictureAlone) {
  ScratchDir dir;
  // A TGA file keeps its half-clear colours on loading, so the held picture has pixels of alpha
  // 128 and 0 that a whitening step run by mistake would change.
  ASSERT_NO_FATAL_FAILURE(MakeHalfClear(dir, "a.tga"));
  // The full eight-byte PNG signature, then two bytes: the data ends inside the four-byte length
  // of the first chunk.
  WriteBytes(dir.File("broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  _KVImage image{};
  ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("a.tga")).c_str()), KV_OK);
  const std::vector<std::uint8_t> before = Pixels(image);
  EXPECT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File("broken.png")).c_str()), KV_E_IO);
  EXPECT_EQ(Pixels(image), before);  // the half-clear pixels are not whitened
  KVImageFree(&image);
}

TEST(LoadRecord, RadianceFilesGoToTheRgbeDecoder) {
  ScratchDir dir;
  // The empty line ends the header, and the last line gives a height of 1 and a width of 2. Rows
  // this narrow are stored without run lengths, so the pixel data is just two four-byte RGBE
  // pixels.
  std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
  std::vector<std::uint8_t> file(header.begin(), header.end());
  // 2^(136 - 136) = 1: mantissas are the float values; exponent 0 is black.
  for (std::uint8_t b : {64, 128, 32, 136, 9, 9, 9, 0}) file.push_back(b);
  WriteBytes(dir.File("sky.HDR"), file);
  // Dropping 3 of the 8 pixel bytes leaves the first pixel whole and one byte of the second.
  WriteBytes(dir.File("cut.hdr"), std::vector<std::uint8_t>(file.begin(), file.end() - 3));

  _KVImage image{};
  std::int32_t type = 0;
  ASSERT_EQ(KVImageLoadFromFile(&image, &type, Wide(dir.File("sky.HDR")).c_str()), KV_OK);
  EXPECT_EQ(type, KV_FILETYPE_HDR);
  ASSERT_EQ(image.format, KV_FORMAT_RGBF);
  float rgb[6];
  // Two pixels of three floats, 24 bytes. The temporary vector lives until the copy is done, and
  // memcpy avoids reading its bytes through a float pointer.
  std::memcpy(rgb, Pixels(image).data(), sizeof rgb);
  // The floats are in R, G, B order, unlike the 8-bit formats. The second pixel has mantissas of
  // 9, but its exponent of 0 makes it black.
  EXPECT_EQ(rgb[0], 64.0f);
  EXPECT_EQ(rgb[1], 128.0f);
  EXPECT_EQ(rgb[2], 32.0f);
  EXPECT_EQ(rgb[3], 0.0f);
  EXPECT_EQ(KVImageLoadFromFile(&image, &type, Wide(dir.File("cut.hdr")).c_str()), KV_E_IO);
  // Still needed after the failed load, because the image was filled by the earlier one.
  KVImageFree(&image);
}

}  // namespace
