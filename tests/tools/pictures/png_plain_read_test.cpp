// The plain PNG reader against libpng: every filter and sample layout it takes reads to
// libpng's very samples, and every file it must leave to libpng (transparency, a gamma
// libpng converts, other colour types, damage, limits) is left; the whole-buffer
// inflate beneath it takes exactly one whole stream.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pictures/png_plain_read.h"
#include "pictures/whole_inflate.h"
#include "tools/pictures/libpng_reading.h"

namespace {

using tpltool::PlainPngLayout;

int ChannelsOf(PlainPngLayout layout) {
  return layout == PlainPngLayout::kGray ? 1 : layout == PlainPngLayout::kBgr ? 3 : 4;
}

// The fixed generator gives the same bytes for the same seed on each run; the unsigned arithmetic
// wraps by design.
std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    seed = seed * 1103515245u + 12345u;
    out[k] = static_cast<std::uint8_t>(k / 3 + ((seed >> 16) & 15));  // a ramp with noise: every filter pays
  }
  return out;
}

// libpng calls this for each piece of output; the io pointer is the string that LibpngFile handed
// to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// A PNG written by libpng with the given row filters.
std::string LibpngFile(std::uint32_t width, std::uint32_t height, int channels, int filters,
                       const std::vector<std::uint8_t>& rows) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, since no error handler was given. Both structs
  // are then freed and the empty result stands for failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, width, height, 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // `filters` is a mask of the filters libpng may choose from row by row, and has to be set before
  // the first row is written.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.data() + std::size_t{y} * width * channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Exactly four characters of `type` are used, and `data` may hold NULs. A chunk is 12 bytes longer
// than its data, a figure the offsets in the tests below rely on.
std::string Chunk(const char* type, const std::string& data) {
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  // The CRC is computed for whatever is passed in, so a chunk with odd contents still arrives with
  // a matching checksum.
  PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
  return out;
}

std::string U32Data(std::uint32_t v) {
  std::string out;
  PutU32(out, v);
  return out;
}

// A PNG built chunk by chunk: IHDR, `before`, the filtered rows deflated into IDAT
// chunks of `idat_bytes`, IEND.
std::string BuiltFile(std::uint32_t width, std::uint32_t height, int colour_type, int depth, int interlace,
                      const std::string& filtered, const std::string& before = {}, std::size_t idat_bytes = 1000) {
  // Nothing checks that the sizes, type and depth agree with `filtered`; the tests use this to
  // claim a row more or a row fewer than the data holds.
  std::string ihdr = U32Data(width) + U32Data(height);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colour_type);
  ihdr += std::string(2, '\0');
  ihdr += static_cast<char>(interlace);
  uLongf n = compressBound(static_cast<uLong>(filtered.size()));
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(filtered.data()),
            static_cast<uLong>(filtered.size()), 6);
  // compress2 has set `n` to the real length. Without the trim, the unused tail of the buffer
  // would follow the zlib stream into IDAT.
  z.resize(n);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += Chunk("IHDR", ihdr) + before;
  // The stream is cut without regard to rows, and substr shortens the last piece to what is left.
  for (std::size_t at = 0; at < z.size(); at += idat_bytes) out += Chunk("IDAT", z.substr(at, idat_bytes));
  return out + Chunk("IEND", "");
}

// Rows of `stride` bytes, each behind filter byte `filter` (its bytes as they are).
std::string Filtered(std::uint32_t height, std::size_t stride, int filter) {
  // The noise stands for already filtered bytes. Filters work modulo 256, so under filters 0 to 4
  // any bytes decode to some samples, and no encoder is needed here.
  const std::vector<std::uint8_t> rows = Noise(stride * height, 7);
  std::string out;
  for (std::uint32_t y = 0; y < height; ++y) {
    out += static_cast<char>(filter);
    out.append(reinterpret_cast<const char*>(rows.data()) + stride * y, stride);
  }
  return out;
}

// The assertions return from this helper only, so a caller's loop goes on to its next case. The
// limit of 2^26 pixels is far above the pictures used here.
void ExpectSameAsLibpng(const std::string& file, PlainPngLayout layout) {
  tpltool::PlainPng plain;
  ASSERT_TRUE(tpltool::ReadPlainPng(file, layout, std::uint64_t{1} << 26, plain));
  std::vector<std::uint8_t> want;
  ASSERT_TRUE(test_png::LibpngReads(file, layout, want));
  // The sizes must be equal before the comparison, which walks `want` without an end of its own.
  ASSERT_EQ(plain.rows.size(), want.size());
  EXPECT_TRUE(std::equal(plain.rows.begin(), plain.rows.end(), want.begin()));
}

TEST(PlainPng, ReadsEveryFilterAndLayoutAsLibpngDoes) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                         PNG_ALL_FILTERS};
  // Widths of one pixel (the left neighbour is always outside) and of odd counts.
  const std::uint32_t sizes[][2] = {{1, 9}, {37, 23}, {130, 3}};
  // Three layouts, six filter masks and three sizes make 54 files. The width also seeds the noise,
  // so the sizes differ in content as well.
  for (const PlainPngLayout layout : {PlainPngLayout::kGray, PlainPngLayout::kBgr, PlainPngLayout::kBgra})
    for (const int filter : filters)
      for (const auto& size : sizes) {
        const int channels = ChannelsOf(layout);
        SCOPED_TRACE(std::to_string(channels) + " channels, filters " + std::to_string(filter) + ", " +
                     std::to_string(size[0]) + " x " + std::to_string(size[1]));
        const std::string file = LibpngFile(size[0], size[1], channels, filter,
                                            Noise(std::size_t{size[0]} * size[1] * channels, size[0]));
        ExpectSameAsLibpng(file, layout);
      }
}

TEST(PlainPng, AncillaryChunksThatLeaveTheSamplesAreRead) {
  // Rows of 21 RGBA pixels, 84 bytes, behind filter 4 (Paeth), which draws on the left, upper and
  // upper-left neighbours.
  const std::size_t stride = 21 * 4;
  const std::string rows = Filtered(5, stride, 4);
  const std::string kept[] = {
      Chunk("gAMA", U32Data(45455)), Chunk("gAMA", U32Data(45000)) + Chunk("sRGB", std::string(1, '\0')),
      Chunk("bKGD", std::string(6, '\x10')) + Chunk("pHYs", U32Data(3780) + U32Data(3780) + std::string(1, '\1')),
      Chunk("tEXt", std::string("Comment\0made here", 17)) + Chunk("tIME", std::string(7, '\1'))};
  for (const std::string& before : kept) {
    // The first four bytes of a chunk are its length, so this names the type of the first chunk in
    // the case.
    SCOPED_TRACE(before.substr(4, 4));
    ExpectSameAsLibpng(BuiltFile(21, 5, 6, 8, 0, rows, before), PlainPngLayout::kBgra);
  }
}

TEST(PlainPng, LeavesToLibpngWhatItWouldReadOtherwise) {
  const std::string rgba = Filtered(5, 21 * 4, 1);
  const std::string rgb = Filtered(5, 21 * 3, 1);
  // The base for the damaged cases: one IDAT chunk, since 5 x 85 filtered bytes deflate to less
  // than 1000. The end of the test shows that it is accepted unchanged.
  const std::string good = BuiltFile(21, 5, 6, 8, 0, rgba);
  // The changed byte keeps its chunk's old CRC. Offset 20 is the top byte of the height in IHDR;
  // 20 from the end, past the 12 bytes of IEND and the 4 of the CRC, is in the last four bytes of
  // the image data.
  const auto with_byte = [&](std::size_t at, char value) {
    std::string f = good;
    f[at] = value;
    return f;
  };
  struct Case {
    const char* name;
    std::string file;
    PlainPngLayout layout;
  };
  // Most cases change one property of a readable file. For the two runs, 33 + 12 + 40 is the end
  // of the first 40-byte IDAT chunk, so the text chunk lands between pieces of image data.
  const Case cases[] = {
      {"the layout's other colour type", BuiltFile(21, 5, 2, 8, 0, rgb), PlainPngLayout::kBgra},
      {"RGBA read as BGR", good, PlainPngLayout::kBgr},
      {"transparency", BuiltFile(21, 5, 2, 8, 0, rgb, Chunk("tRNS", std::string(6, '\0'))), PlainPngLayout::kBgr},
      {"a gamma libpng converts", BuiltFile(21, 5, 6, 8, 0, rgba, Chunk("gAMA", U32Data(100000))),
       PlainPngLayout::kBgra},
      {"a colour profile", BuiltFile(21, 5, 6, 8, 0, rgba, Chunk("iCCP", std::string("p\0\0x", 4))),
       PlainPngLayout::kBgra},
      {"an unknown chunk", BuiltFile(21, 5, 6, 8, 0, rgba, Chunk("abCd", "x")), PlainPngLayout::kBgra},
      {"16-bit samples", BuiltFile(21, 5, 6, 16, 0, Filtered(5, 21 * 8, 0)), PlainPngLayout::kBgra},
      {"interlaced", BuiltFile(21, 5, 6, 8, 1, rgba), PlainPngLayout::kBgra},
      {"a filter PNG does not have", BuiltFile(21, 5, 6, 8, 0, Filtered(5, 21 * 4, 5)), PlainPngLayout::kBgra},
      {"rows missing", BuiltFile(21, 6, 6, 8, 0, rgba), PlainPngLayout::kBgra},
      {"rows too many", BuiltFile(21, 4, 6, 8, 0, rgba), PlainPngLayout::kBgra},
      {"a damaged IHDR", with_byte(20, '\x7f'), PlainPngLayout::kBgra},
      {"a damaged IDAT", with_byte(good.size() - 20, '\x55'), PlainPngLayout::kBgra},
      {"no IEND", good.substr(0, good.size() - 12), PlainPngLayout::kBgra},
      {"bytes after IEND", good + "x", PlainPngLayout::kBgra},
      {"cut inside a chunk", good.substr(0, 60), PlainPngLayout::kBgra},
      {"not a PNG", "GIF89a" + good.substr(6), PlainPngLayout::kBgra},
      {"wider than libpng reads", BuiltFile(1000001, 1, 0, 8, 0, Filtered(1, 1000001, 0)), PlainPngLayout::kGray},
      {"image data in two runs",
       BuiltFile(21, 5, 6, 8, 0, rgba, {}, 40).insert(33 + 12 + 40, Chunk("tEXt", std::string("a\0b", 3))),
       PlainPngLayout::kBgra},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tpltool::PlainPng plain;
    EXPECT_FALSE(tpltool::ReadPlainPng(c.file, c.layout, std::uint64_t{1} << 26, plain));
  }
  // The good file itself is plain, and the pixel limit is the caller's.
  tpltool::PlainPng plain;
  // The picture has 21 x 5 = 105 pixels: a limit equal to that count accepts it, and one less
  // refuses it.
  EXPECT_TRUE(tpltool::ReadPlainPng(good, PlainPngLayout::kBgra, 105, plain));
  EXPECT_FALSE(tpltool::ReadPlainPng(good, PlainPngLayout::kBgra, 104, plain));
}

TEST(WholeInflate, TakesExactlyOneWholeStreamOfTheGivenSize) {
  const std::vector<std::uint8_t> data = Noise(5000, 3);
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> z(n);
  compress2(z.data(), &n, data.data(), static_cast<uLong>(data.size()), 6);
  z.resize(n);
  // One byte more than the data, so the call below that asks for `data.size() + 1` still has a
  // buffer of the size it states.
  std::vector<std::uint8_t> out(data.size() + 1);
  EXPECT_TRUE(tpltool::InflateWhole(z.data(), z.size(), out.data(), data.size()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_FALSE(tpltool::InflateWhole(z.data(), z.size(), out.data(), data.size() + 1));  // data ends early
  EXPECT_FALSE(tpltool::InflateWhole(z.data(), z.size(), out.data(), data.size() - 1));  // no room for all
  EXPECT_FALSE(tpltool::InflateWhole(z.data(), z.size() - 1, out.data(), data.size()));  // the stream cut
  // The stream itself is complete and correct here; the single extra input byte alone must cause
  // the refusal.
  std::vector<std::uint8_t> longer = z;
  longer.push_back(0);
  EXPECT_FALSE(tpltool::InflateWhole(longer.data(), longer.size(), out.data(), data.size()));  // bytes after it
  // A zlib stream ends with its checksum, so flipping one bit of the last byte leaves the deflated
  // data intact and only the check fails.
  std::vector<std::uint8_t> bad_check = z;
  bad_check.back() ^= 1;
  EXPECT_FALSE(tpltool::InflateWhole(bad_check.data(), bad_check.size(), out.data(), data.size()));  // Adler-32
}

}  // namespace
