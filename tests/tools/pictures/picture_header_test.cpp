// Picture headers read without decoding: small pictures of each kind give the size,
// alpha and resolution the library's own load gives them; claims far past the pixel
// limit are read from a few bytes; every cut of a header and hostile sizes and offsets
// give nothing or the same size, never a read beyond the bytes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <RARUZezAvudad.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/picture_header.h"
#include "scratch_base.h"

namespace {

using tpltool::PictureHeader;
using tpltool::PictureType;
using tpltool::ReadPictureHeader;

// Low byte first, whatever the host's own order; bits above the sixteenth are dropped. A width of
// 60000 (0xEA60) goes out as 60 EA.
void Le16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
// The low half goes first, so the four bytes run from least to most significant.
void Le32(std::string& s, std::uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}
// High byte first, the order PNG uses for chunk lengths, sizes and CRCs.
void Be32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xFF);
}

// The pixel bytes of a small picture; a claimed size past the limit gets its header alone.
std::string PixelBytes(std::uint64_t n, char value) {
  // The count is 64-bit because a claim can outgrow 32 bits: 60000 x 60000 at three bytes a pixel
  // is 10.8 billion. Above 1,048,576 bytes the result is empty, so such a claim costs no memory.
  return n <= (1u << 20) ? std::string(static_cast<std::size_t>(n), value) : std::string();
}

// The length field counts the data alone while the CRC covers type and data, hence the joined
// `body`. `type` is read as a C string and must be four characters.
void PngChunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  Be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG of `width` x `height` whose IHDR may claim another size; colour type 2 or 6.
std::string Png(std::uint32_t width, std::uint32_t height, int colour, std::uint32_t ppm = 0, bool data = true) {
  std::string png = "\x89PNG\r\n\x1a\n", ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr += std::string{8, static_cast<char>(colour), 0, 0, 0};
  PngChunk(png, "IHDR", ihdr);
  // Both axes get the same density, per metre; 3780 is 96.012 per inch, which the tests expect to
  // read as 96. With 0 the chunk is left out and the file states no resolution.
  if (ppm != 0) {
    std::string phys;
    Be32(phys, ppm);
    Be32(phys, ppm);
    phys += '\1';
    PngChunk(png, "pHYs", phys);
  }
  if (data) {
    // A row is one filter byte and its pixels, so zeros throughout mean unfiltered rows of zero
    // samples. The rows are really allocated and the product is made in 32 bits, so huge claims
    // must pass `data` as false.
    const std::size_t row = 1 + width * (colour == 6 ? 4 : 3);
    const std::string raw(row * height, '\0');
    std::vector<Bytef> z(compressBound(static_cast<uLong>(raw.size())));
    // `n` goes in as the room available and comes back as the length used; only that much is put
    // into IDAT.
    uLongf n = static_cast<uLongf>(z.size());
    compress(z.data(), &n, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    PngChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(z.data()), n));
  }
  PngChunk(png, "IEND", "");
  return png;
}

// The header is 54 bytes, 14 for the file and 40 for the picture. A negative height means rows
// stored from the top down: its magnitude sizes the pixel data, while the height field keeps the
// sign as two's complement bits.
std::string Bmp(std::int32_t width, std::int32_t height, std::uint32_t ppm) {
  // BMP rows are padded to a multiple of four bytes: 3 pixels take 9, and (9 + 3) & ~3 gives 12.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height < 0 ? -height : height);
  std::string b = "BM";
  Le32(b, 54 + pixels);
  Le32(b, 0);
  Le32(b, 54);
  Le32(b, 40);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, 24);
  Le32(b, 0);
  Le32(b, pixels);
  Le32(b, ppm);
  Le32(b, ppm);
  Le32(b, 0);
  Le32(b, 0);
  return b + PixelBytes(pixels, '\x40');
}

// An 18-byte header, then uncompressed pixels. Only depth 32 declares alpha bits. The hostile
// depth 7 divides to zero bytes a pixel, so that file is its header alone.
std::string Tga(std::uint32_t width, std::uint32_t height, int depth) {
  std::string t{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(t, width);
  Le16(t, height);
  t += static_cast<char>(depth);
  t += static_cast<char>(depth == 32 ? 8 : 0);
  return t + PixelBytes(std::uint64_t{width} * height * static_cast<std::uint32_t>(depth / 8), '\x40');
}

// A little-endian RGB TIFF of one strip, stating `dpi` per inch.
std::string Tiff(std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
  std::string t = std::string("II*\0", 4);
  Le32(t, 8);
  // The directory starts at byte 8 with a 2-byte count, twelve 12-byte entries and a 4-byte link,
  // so `after` is 158. Values too long for an entry sit at 158, 166 and 174, and the strip at 182;
  // what is appended below must land on these offsets.
  const std::uint32_t entries = 12, after = 8 + 2 + entries * 12 + 4;
  const std::uint32_t bits_at = after, xres_at = after + 8, yres_at = after + 16, strip_at = after + 24;
  Le16(t, entries);
  // TIFF wants entries in ascending tag order. A value of up to four bytes sits in the entry
  // itself, and little-endian order lets a 16-bit one be written with Le32; longer ones are given
  // by offset.
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    Le16(t, tag);
    Le16(t, type);
    Le32(t, count);
    Le32(t, value);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, bits_at);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, strip_at);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, height);
  entry(279, 4, 1, width * height * 3);
  entry(282, 5, 1, xres_at);
  entry(283, 5, 1, yres_at);
  entry(296, 3, 1, 2);
  Le32(t, 0);
  // Three 16-bit sample depths fill 6 bytes; the zero after them pads to the 8 that `xres_at`
  // counts on.
  Le16(t, 8);
  Le16(t, 8);
  Le16(t, 8);
  Le16(t, 0);
  Le32(t, dpi);
  Le32(t, 1);
  Le32(t, dpi);
  Le32(t, 1);
  return t + PixelBytes(std::uint64_t{width} * height * 3, '\x40');
}

// One white pixel, with or without a transparent colour.
std::string Gif(bool transparent) {
  // These strings contain NUL bytes, so each is given its length; without it the text would end at
  // the first NUL.
  const std::string head("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
  const std::string control("!\xf9\x04\x01\x00\x00\x01\x00", 8);
  // The literal is split before D because D is a hex digit and would be taken into the escape
  // before it.
  const std::string picture(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;", 16);
  return head + (transparent ? control : "") + picture;
}

std::string Hdr(std::uint32_t width, std::uint32_t height) {
  // The size line gives height before width, so the arguments appear in swapped order.
  return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) +
         "\n" + PixelBytes(std::uint64_t{width} * height * 4, '\x80');
}

// A JPEG's markers up to its frame header, which claims `width` x `height`.
std::string JpegHead(std::uint32_t width, std::uint32_t height, int units, std::uint32_t density) {
  std::string j = "\xff\xd8\xff\xe0";
  // A JPEG segment length is big-endian and counts its own two bytes: 16 for 14 bytes of data. The
  // braces make a list of bytes, not a count and a character.
  j += std::string{0, 16};
  j += std::string("JFIF\0\1\1", 7);
  j += static_cast<char>(units);
  j += static_cast<char>(density >> 8);
  j += static_cast<char>(density & 0xFF);
  j += static_cast<char>(density >> 8);
  j += static_cast<char>(density & 0xFF);
  j += std::string{0, 0};
  j += "\xff\xff\xfe";  // a fill byte, then a comment
  j += std::string{0, 4, 'h', 'i'};
  j += "\xff\xc0";
  // Length 17 covers itself, the precision, both sizes, the component count and the nine bytes
  // appended last. Height comes before width.
  j += std::string{0, 17, 8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                   static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 3};
  return j + std::string(9, '\1');
}

std::optional<PictureHeader> Read(const std::string& bytes, PictureType type) {
  return ReadPictureHeader(std::as_bytes(std::span(bytes.data(), bytes.size())), type);
}

class PictureHeaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = std::filesystem::path(raruz::test::ScratchBase()) / ("picture-header-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

struct Small {
  const char* name;
  std::string bytes;
  PictureType type;
};

// The same bytes go two ways, through a file into the library's load and straight into the header
// reader, and the results are compared.
TEST_F(PictureHeaders, SmallPicturesGiveWhatTheLibrarysLoadGives) {
  const Small cases[] = {
      {"rgba.png", Png(3, 2, 6), PictureType::kPng},
      {"rgb.png", Png(5, 3, 2, 3780), PictureType::kPng},
      {"up.bmp", Bmp(3, 2, 2835), PictureType::kBmp},
      {"down.bmp", Bmp(4, -3, 0), PictureType::kBmp},
      {"rgba.tga", Tga(3, 2, 32), PictureType::kTga},
      {"rgb.tga", Tga(2, 5, 24), PictureType::kTga},
      {"rgb.tif", Tiff(3, 2, 150), PictureType::kTiff},
      {"plain.gif", Gif(false), PictureType::kGif},
      {"keyed.gif", Gif(true), PictureType::kGif},
      {"flat.hdr", Hdr(3, 2), PictureType::kRadiance},
  };
  for (const Small& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir_ / c.name;
    // The stream is a temporary, closed at the end of this statement, so the load below finds the
    // whole file on disk.
    std::ofstream(path, std::ios::binary) << c.bytes;
    const std::string name = path.string();
    // Widening char by char is right only while the path is ASCII.
    const std::wstring wide(name.begin(), name.end());
    _KVImage image{};
    ASSERT_GE(KVImageLoadFromFile(&image, nullptr, wide.c_str()), 0);
    const auto h = Read(c.bytes, c.type);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->width, static_cast<std::uint32_t>(image.width));
    EXPECT_EQ(h->height, static_cast<std::uint32_t>(image.height));
    if (c.type != PictureType::kRadiance) {
      EXPECT_EQ(h->alpha, image.format == KV_FORMAT_BGRA32) << image.format;
    }
    // Resolution is compared only where the header states one. `dpi_y` is read on the strength of
    // `dpi_x`, so the two must be set together.
    if (h->dpi_x) {
      EXPECT_EQ(*h->dpi_x, image.dpiX);
      EXPECT_EQ(*h->dpi_y, image.dpiY);
    }
    KVImageFree(&image);
  }
}

TEST_F(PictureHeaders, ClaimsPastThePixelLimitAreReadFromTheirHeaders) {
  const struct {
    std::string bytes;
    PictureType type;
    std::uint32_t width, height;
    // The resolution expected per inch, or nullopt where the header must give none. The JPEG with
    // 118 per centimetre comes to 299.72, expected as 300.
    std::optional<std::int32_t> dpi;
  } cases[] = {
      {Png(17000, 17000, 6, 3780, false), PictureType::kPng, 17000, 17000, 96},
      {JpegHead(60000, 40000, 1, 72), PictureType::kJpeg, 60000, 40000, 72},
      {JpegHead(30000, 30000, 2, 118), PictureType::kJpeg, 30000, 30000, 300},
      {Bmp(20000, -20000, 0).substr(0, 54), PictureType::kBmp, 20000, 20000, std::nullopt},
      {Tga(60000, 60000, 24).substr(0, 18), PictureType::kTga, 60000, 60000, std::nullopt},
      {Tiff(100000, 5000, 600).substr(0, 200), PictureType::kTiff, 100000, 5000, 600},
      {Hdr(20000, 20000).substr(0, 60), PictureType::kRadiance, 20000, 20000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const auto h = Read(c.bytes, c.type);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->dpi_x, c.dpi);
  }
}

// Each prefix of a header and each hostile variant is read within its bytes (the
// sanitizers watch), and what is read is the whole size or nothing.
TEST_F(PictureHeaders, CutAndHostileHeadersGiveNothingOrTheSameSize) {
  // Byte 33 is just past the 8-byte signature and the 25-byte IHDR chunk. The size is already
  // known there, so a chunk claiming nearly 4 GiB must not spoil it.
  std::string png_huge_chunk = Png(7, 9, 2, 0, false);
  png_huge_chunk.insert(33, std::string("\xff\xff\xff\xf0tEXt", 8));
  // Bytes 4 to 7 hold the directory's offset, which becomes 0x7F0000F0, far outside the file.
  std::string tiff_far_ifd = Tiff(7, 9, 72);
  tiff_far_ifd[4] = '\xf0';
  tiff_far_ifd[7] = '\x7f';
  // The entry count becomes 65535, a table of 786,420 bytes that the file does not hold.
  std::string tiff_many = Tiff(7, 9, 72);
  tiff_many[8] = '\xff';
  tiff_many[9] = '\xff';
  // Entry 9 is the horizontal resolution; the top byte of its offset is changed so that it points
  // far outside. The size must still be read.
  std::string tiff_far_rational = Tiff(7, 9, 72);
  tiff_far_rational[10 + 9 * 12 + 8 + 3] = '\x7f';
  // Bytes 22 to 25 are the height, which becomes 0x80000000, the lowest 32-bit value; its negation
  // does not fit in 32 bits.
  std::string bmp_lowest_height = Bmp(7, 9, 0);
  bmp_lowest_height[25] = '\x80';
  bmp_lowest_height[22] = '\0';
  // A segment length below 2 cannot even cover its own field, and a reader that stepped by it
  // would not advance properly.
  std::string jpeg_zero_length = JpegHead(7, 9, 1, 72);
  jpeg_zero_length[4] = jpeg_zero_length[5] = '\0';
  const struct {
    std::string bytes;
    PictureType type;
    bool readable;
  } cases[] = {
      {Png(7, 9, 6, 3780), PictureType::kPng, true},
      {png_huge_chunk, PictureType::kPng, true},
      {Png(0, 9, 6), PictureType::kPng, false},
      {Png(0x80000000u, 9, 6, 0, false), PictureType::kPng, false},
      {JpegHead(7, 9, 1, 72), PictureType::kJpeg, true},
      {jpeg_zero_length, PictureType::kJpeg, false},
      {Bmp(7, 9, 2835), PictureType::kBmp, true},
      {bmp_lowest_height, PictureType::kBmp, false},
      {Tga(7, 9, 32), PictureType::kTga, true},
      {Tga(7, 9, 7), PictureType::kTga, false},
      {Tiff(7, 9, 72), PictureType::kTiff, true},
      {tiff_far_ifd, PictureType::kTiff, false},
      {tiff_many, PictureType::kTiff, false},
      {tiff_far_rational, PictureType::kTiff, true},
      {Gif(true), PictureType::kGif, true},
      {Hdr(7, 9), PictureType::kRadiance, true},
      {"#?RADIANCE\nno blank line", PictureType::kRadiance, false},
      {"#?RADIANCE\n\n-Y 99999999999 +X 2\n", PictureType::kRadiance, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    const auto whole = Read(c.bytes, c.type);
    ASSERT_EQ(whole.has_value(), c.readable);
    // Cuts run from the empty input to one byte short. A cut may give nothing even when the whole
    // is readable, but a header refused whole must be refused at each cut too.
    for (std::size_t n = 0; n < c.bytes.size(); ++n) {
      // A private copy of each cut, so the sanitizers see any read past its end.
      const std::vector<char> cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const auto h = ReadPictureHeader(std::as_bytes(std::span(cut.data(), cut.size())), c.type);
      if (h && whole) {
        EXPECT_EQ(h->width, whole->width) << n;
        EXPECT_EQ(h->height, whole->height) << n;
      }
      if (!whole) {
        EXPECT_FALSE(h.has_value()) << n;
      }
    }
  }
}

}  // namespace
