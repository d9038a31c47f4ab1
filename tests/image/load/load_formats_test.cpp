// Each of the six codec formats, in its common variants, loaded from files the
// command-line tool wrote and compared pixel by pixel with the tool's own decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/load/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::Gm;
using load_test::ScratchDir;
using load_test::Wide;

namespace {

struct FormatCase {
  const char* file;     // name of the fixture, its extension chooses the type
  const char* options;  // how the tool writes it from the 13 x 7 source picture
  std::uint32_t format; // KV_FORMAT_BGRA32 or KV_FORMAT_BGR24
  const char* writer = "";  // the tool's coder for it, when not the extension's
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }

// A picture with different values in every pixel and channel, with and without an
// alpha channel that runs from clear to opaque (128 and 129 among its values).
void MakeSource(const ScratchDir& dir) {
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x * 19 + y * 7),
                                     static_cast<std::uint8_t>(x * 5 + y * 31 + 40),
                                     static_cast<std::uint8_t>(200 - x * 11 - y * 3),
                                     static_cast<std::uint8_t>(y * 42 + x + 2)};
      rgb.insert(rgb.end(), pixel, pixel + 3);
      rgba.insert(rgba.end(), pixel, pixel + 4);
    }
  }
  load_test::WriteBytes(dir.File("src.rgb"), rgb);
  load_test::WriteBytes(dir.File("src.rgba"), rgba);
  Gm(dir, "convert -size 13x7 -depth 8 rgb:src.rgb src.png");
  Gm(dir, "convert -size 13x7 -depth 8 rgba:src.rgba alpha-src.png");
}

// A palette picture with one colour marked transparent (a tRNS chunk in PNG).
constexpr const char* kKeyed =
    "src.png -fill '#ff00ff' -draw 'rectangle 0,0 3,2' -transparent '#ff00ff' -colors 9";

class LoadFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(LoadFormat, MatchesTheToolsOwnDecode) {
  const FormatCase& c = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSource(dir));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert ") + c.options + " '" + c.writer + c.file + "'"));
  std::vector<std::uint8_t> reference = load_test::ReferenceRgba(dir, c.file);

  _KVImage image{};
  std::int32_t type = -1;
  ASSERT_EQ(KVImageLoadFromFile(&image, &type, Wide(dir.File(c.file)).c_str()), KV_OK);
  EXPECT_EQ(type, KVGetFileType(Wide(c.file).c_str()));
  ASSERT_EQ(image.format, c.format);
  ASSERT_EQ(image.width, 13);
  ASSERT_EQ(image.height, 7);
  ASSERT_EQ(reference.size(), 13u * 7u * 4u);
  const bool alpha = c.format == KV_FORMAT_BGRA32;
  const bool pngRule = alpha && std::string(c.file).ends_with(".png");
  const KVImagePixels pixels(image);
  int mismatches = 0;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const std::uint8_t* want = &reference[(y * 13 + x) * 4];
      const std::uint8_t* got = pixels.row(image, y) + x * image.bytesPerPixel;
      std::uint8_t bgr[3] = {want[2], want[1], want[0]};
      if (pngRule && want[3] <= 128) bgr[0] = bgr[1] = bgr[2] = 255;
      if (std::memcmp(got, bgr, 3) != 0 || (alpha && got[3] != want[3])) {
        if (++mismatches <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[2]) << " "
                        << int(got[1]) << " " << int(got[0]) << " want " << int(bgr[2]) << " "
                        << int(bgr[1]) << " " << int(bgr[0]);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  KVImageFree(&image);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFormat,
    testing::Values(
        FormatCase{"rgb.png", "src.png", KV_FORMAT_BGR24},
        FormatCase{"gray.png", "src.png -colorspace gray", KV_FORMAT_BGR24},
        FormatCase{"palette.png", "src.png -colors 9", KV_FORMAT_BGR24},
        FormatCase{"deep.png", "src.png -depth 16", KV_FORMAT_BGR24},
        FormatCase{"alpha.png", "alpha-src.png", KV_FORMAT_BGRA32},
        FormatCase{"keyed.png", kKeyed, KV_FORMAT_BGRA32},
        FormatCase{"rgb.jpg", "src.png -quality 95", KV_FORMAT_BGR24},
        FormatCase{"gray.jpeg", "src.png -colorspace gray", KV_FORMAT_BGR24},
        FormatCase{"cmyk.jpg", "src.png -colorspace CMYK", KV_FORMAT_BGR24},
        FormatCase{"progressive.jpg", "src.png -interlace Line", KV_FORMAT_BGR24},
        FormatCase{"rgb.bmp", "src.png", KV_FORMAT_BGR24},
        // A ".dib" file is a whole bitmap file, not the tool's headerless DIB.
        FormatCase{"palette.dib", "src.png -colors 9 -type Palette", KV_FORMAT_BGR24, "BMP:"},
        FormatCase{"alpha.bmp", "alpha-src.png", KV_FORMAT_BGRA32},
        FormatCase{"rgb.tga", "src.png", KV_FORMAT_BGR24},
        FormatCase{"rle.tga", "src.png -compress RLE", KV_FORMAT_BGR24},
        FormatCase{"alpha.tga", "alpha-src.png", KV_FORMAT_BGRA32},
        FormatCase{"palette.gif", "src.png", KV_FORMAT_BGR24},
        FormatCase{"keyed.gif", kKeyed, KV_FORMAT_BGRA32},
        FormatCase{"frames.gif", "src.png -negate src.png -adjoin", KV_FORMAT_BGR24},
        FormatCase{"rgb.tif", "src.png", KV_FORMAT_BGR24},
        FormatCase{"lzw.tiff", "src.png -compress LZW", KV_FORMAT_BGR24},
        FormatCase{"gray.tif", "src.png -colorspace gray", KV_FORMAT_BGR24},
        FormatCase{"deep.tif", "src.png -depth 16", KV_FORMAT_BGR24},
        FormatCase{"cmyk.tif", "src.png -colorspace CMYK", KV_FORMAT_BGR24},
        FormatCase{"alpha.tif", "alpha-src.png", KV_FORMAT_BGRA32},
        FormatCase{"pages.tif", "src.png -negate src.png -adjoin", KV_FORMAT_BGR24}));

// Both row orders of TGA, written byte by byte: a 2 x 2 picture whose stored rows are
// A B / C D. The origin bit says whether the first stored row is the top or the bottom.
TEST(LoadTga, OriginBitChoosesTheRowOrder) {
  ScratchDir dir;
  const std::uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9}, d[3] = {10, 11, 12};
  for (const bool top : {true, false}) {
    std::vector<std::uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24,
                                      static_cast<std::uint8_t>(top ? 0x20 : 0x00)};
    for (const std::uint8_t* p : {a, b, c, d}) file.insert(file.end(), p, p + 3);
    const std::string name = top ? "top.tga" : "bottom.tga";
    load_test::WriteBytes(dir.File(name), file);

    _KVImage image{};
    ASSERT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File(name)).c_str()), KV_OK);
    ASSERT_EQ(image.format, KV_FORMAT_BGR24);
    const KVImagePixels pixels(image);
    const std::vector<std::uint8_t> topRow(pixels.row(image, 0), pixels.row(image, 0) + 6);
    const std::vector<std::uint8_t> expected =
        top ? std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6} : std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12};
    EXPECT_EQ(topRow, expected) << name;
    // The tool reads the bit the same way.
    const std::vector<std::uint8_t> reference = load_test::ReferenceRgba(dir, name);
    ASSERT_EQ(reference.size(), 16u);
    EXPECT_EQ(reference[0], expected[2]) << name;
    KVImageFree(&image);
  }
}

}  // namespace
