// A dump's pictures as PNG and back: every format PNG holds exactly, small (libpng in one
// go) and large (deflated in pieces), decodes to the very pixels it was written from,
// and a PNG that is not the format's own colour type still reads as libpng reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "textform/template_images.h"

namespace {

tpltool::PixelImage Picture(std::int32_t width, std::int32_t height, std::uint32_t format) {
  tpltool::PixelImage p;
  p.width = width;
  p.height = height;
  p.format = format;
  p.bytes.resize(static_cast<std::size_t>(width) * height * kKVBytesPerPixel[format]);
  std::uint32_t noise = 99;
  for (std::size_t k = 0; k < p.bytes.size(); ++k) {
    noise = noise * 1103515245u + 12345u;
    p.bytes[k] = static_cast<std::uint8_t>(k % 251 + ((noise >> 16) & 7));  // no two channels alike
  }
  if (format == KV_FORMAT_BGR24 || format == KV_FORMAT_GRAY8) return p;
  for (std::size_t k = 3; k < p.bytes.size(); k += 4) p.bytes[k] = static_cast<std::uint8_t>(k / 4 % 256);
  return p;
}

TEST(TemplatePng, EveryExactFormatReadsBackToItsPixelsSmallAndLarge) {
  struct Case {
    std::int32_t width, height;
    std::uint32_t format;
  };
  // The large ones are over the 8 MiB from which the pictures are deflated in pieces.
  const Case cases[] = {{33, 17, KV_FORMAT_BGRA32}, {33, 17, KV_FORMAT_BGR24}, {33, 17, KV_FORMAT_GRAY8},
                        {1500, 1500, KV_FORMAT_BGRA32}, {1700, 1700, KV_FORMAT_BGR24},
                        {3000, 3000, KV_FORMAT_GRAY8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + tpltool::FormatJsonName(c.format));
    const tpltool::PixelImage picture = Picture(c.width, c.height, c.format);
    const std::string png = tpltool::EncodePng(picture);
    ASSERT_FALSE(png.empty());
    tpltool::PixelImage back;
    std::string why;
    ASSERT_TRUE(tpltool::DecodePng(png, c.format, back, why)) << why;
    EXPECT_TRUE(back == picture);
  }
}

TEST(TemplatePng, AnotherColourTypeReadsAsLibpngReadsIt) {
  // An opaque BGRA picture written as RGBA reads as BGR24 (alpha all 255), and a grey
  // one as BGRA32; a picture with alpha is refused as BGR24.
  tpltool::PixelImage opaque = Picture(40, 30, KV_FORMAT_BGRA32);
  for (std::size_t k = 3; k < opaque.bytes.size(); k += 4) opaque.bytes[k] = 255;
  tpltool::PixelImage as_bgr;
  std::string why;
  ASSERT_TRUE(tpltool::DecodePng(tpltool::EncodePng(opaque), KV_FORMAT_BGR24, as_bgr, why)) << why;
  ASSERT_EQ(as_bgr.bytes.size(), std::size_t{40} * 30 * 3);
  for (std::size_t i = 0; i < std::size_t{40} * 30; ++i)
    ASSERT_TRUE(std::equal(&as_bgr.bytes[i * 3], &as_bgr.bytes[i * 3] + 3, &opaque.bytes[i * 4])) << i;

  const tpltool::PixelImage grey = Picture(40, 30, KV_FORMAT_GRAY8);
  tpltool::PixelImage as_bgra;
  ASSERT_TRUE(tpltool::DecodePng(tpltool::EncodePng(grey), KV_FORMAT_BGRA32, as_bgra, why)) << why;
  for (std::size_t i = 0; i < std::size_t{40} * 30; ++i) {
    const std::uint8_t g = grey.bytes[i];
    ASSERT_EQ(as_bgra.bytes[i * 4], g);
    ASSERT_EQ(as_bgra.bytes[i * 4 + 2], g);
    ASSERT_EQ(as_bgra.bytes[i * 4 + 3], 255);
  }

  tpltool::PixelImage refused;
  EXPECT_FALSE(tpltool::DecodePng(tpltool::EncodePng(Picture(40, 30, KV_FORMAT_BGRA32)), KV_FORMAT_BGR24, refused,
                                  why));
  EXPECT_NE(why.find("not opaque"), std::string::npos) << why;
}

}  // namespace
