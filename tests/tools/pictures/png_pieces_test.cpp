// The piecewise PNG writer: files that libpng reads back to the very rows given, for
// pieces that end inside the picture at several row widths, every channel count and
// zlib level.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pictures/png_pieces.h"

namespace {

// Rows that compress, but not to nothing: a gradient with a ripple and some noise.
std::vector<std::uint8_t> Picture(std::int32_t width, std::int32_t height, int channels) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t noise = 12345;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    noise = noise * 1103515245u + 12345u;
    rows[k] = static_cast<std::uint8_t>(k / 7 + (k % 5) * 3 + ((noise >> 16) & 3));
  }
  return rows;
}

std::vector<std::uint8_t> Read(const std::string& file, int channels, std::int32_t& width, std::int32_t& height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return {};
  png.format = channels == 4 ? PNG_FORMAT_RGBA : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  width = static_cast<std::int32_t>(png.width);
  height = static_cast<std::int32_t>(png.height);
  std::vector<std::uint8_t> rows(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rows.data(), 0, nullptr)) return {};
  return rows;
}

TEST(PiecewisePng, ReadsBackToTheSameRows) {
  struct Case {
    std::int32_t width, height;
    int channels, level, strategy;
  };
  // 1 MiB pieces: the first cases end a piece inside the picture at odd rows, the last
  // two have one row a piece (libpng reads no wider than 1,000,000) and rows of 7 bytes.
  const Case cases[] = {{1500, 1000, 4, 1, Z_DEFAULT_STRATEGY}, {2047, 1001, 3, 4, Z_DEFAULT_STRATEGY},
                        {3001, 1400, 1, 9, Z_DEFAULT_STRATEGY}, {1500, 1000, 4, 1, Z_RLE},
                        {800000, 6, 4, 1, Z_RLE},           {2, 700000, 3, 6, Z_DEFAULT_STRATEGY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                 std::to_string(c.channels));
    const std::vector<std::uint8_t> rows = Picture(c.width, c.height, c.channels);
    const std::size_t stride = static_cast<std::size_t>(c.width) * c.channels;
    const std::string file = tpltool::WritePiecewisePng(c.width, c.height, c.channels, c.level, c.strategy,
                                                        [&](std::int32_t y, std::uint8_t* out) {
                                                          std::memcpy(out, rows.data() + stride * y, stride);
                                                        });
    ASSERT_FALSE(file.empty());
    std::int32_t width = 0, height = 0;
    const std::vector<std::uint8_t> back = Read(file, c.channels, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    ASSERT_EQ(back.size(), rows.size());
    EXPECT_TRUE(back == rows);
    // Pieces primed with the rows before them compress about as well as one stream.
    EXPECT_LT(file.size(), rows.size());
  }
  EXPECT_TRUE(tpltool::WritePiecewisePng(0, 5, 4, 1, Z_DEFAULT_STRATEGY, [](std::int32_t, std::uint8_t*) {}).empty());
}

}  // namespace
