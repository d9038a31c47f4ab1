// Files that cost far more work or memory than their size: JPEG files of many scans,
// and pictures beyond the pixel limit (small files that decode to many pixels). Each
// is refused on the direct decoder's path and the codec library's alike, with the same
// code, and leaves the image it was loaded into as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "image/load/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::Gm;
using load_test::HeldImage;
using load_test::ReadBytes;
using load_test::ScratchDir;
using load_test::Wide;
using load_test::WriteBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A grey progressive JPEG of `side` x `side` and `scans` scans: one DC scan, then one
// full AC scan (the whole band, no successive approximation) repeated. libjpeg takes
// every repeat without a warning, as each refines nothing it has not seen.
Bytes ManyScanJpeg(int scans, bool arithmetic, int side = 64) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(side);
  info.image_height = static_cast<JDIMENSION>(side);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.arith_code = arithmetic ? TRUE : FALSE;
  const jpeg_scan_info script[2] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
  info.scan_info = script;
  info.num_scans = 2;
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < side; ++x) {
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 13 + info.next_scanline * 29);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  const Bytes file(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&info);

  // The AC scan runs from its table marker (the first marker after the DC scan's data)
  // to the end-of-image marker; the DC scan's header is the first SOS.
  std::size_t at = 2;
  int sos = 0;
  std::size_t acStart = 0;
  while (at + 3 < file.size() && acStart == 0) {
    const std::uint8_t marker = file[at + 1];
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    at += 2 + length;
    if (marker != 0xDA) continue;
    if (++sos == 1) {
      while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0)) ++at;
      acStart = at;
    }
  }
  EXPECT_NE(acStart, 0u);
  const std::size_t end = file.size() - 2;
  Bytes bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 2; i < scans; ++i) {
    bytes.insert(bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(acStart),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

struct ScanCase {
  int scans;
  KVResult status;
};

// One file through the direct decoder and the codec library: the same result on both,
// the same pixels when it loads, the image untouched when it does not.
void ExpectOnBothPaths(const Bytes& bytes, KVFileType type, KVResult expected,
                       const std::string& what) {
  HeldImage direct;
  KVResult status = KV_E_FAIL;
  ASSERT_TRUE(KVImageDecodeDirect(direct.get(), type, bytes, &status)) << what;
  EXPECT_EQ(status, expected) << what << ", direct";
  HeldImage codec;
  EXPECT_EQ(KVImageDecodeWithCodec(codec.get(), type, bytes), expected) << what << ", codec";
  if (expected != KV_OK) {
    direct.ExpectUnchanged(what + ", direct");
    codec.ExpectUnchanged(what + ", codec");
    return;
  }
  const _KVImage& d = *direct.get();
  const _KVImage& c = *codec.get();
  ASSERT_TRUE(d.width == c.width && d.height == c.height && d.stride == c.stride) << what;
  EXPECT_EQ(std::memcmp(KVImagePixels(d).data(), KVImagePixels(c).data(),
                        static_cast<std::size_t>(d.stride) * static_cast<std::size_t>(d.height)),
            0)
      << what;
}

// Each file of `cases`, Huffman and arithmetic, on both paths.
void ExpectScansOnBothPaths(std::span<const ScanCase> cases, int side = 64) {
  for (const bool arithmetic : {false, true}) {
    for (const ScanCase& c : cases) {
      const std::string what = std::to_string(c.scans) + (arithmetic ? " arithmetic" : " Huffman");
      ExpectOnBothPaths(ManyScanJpeg(c.scans, arithmetic, side), KV_FILETYPE_JPEG, c.status, what);
    }
  }
}

// The most scans the loader takes, and beyond it: refused at scan 101 on both paths
// (a file of 20,000 scans stops there as well, so the work is that of 100 scans).
TEST(LoadLimits, JpegScansAreCountedOnBothPaths) {
  const ScanCase cases[] = {{100, KV_OK}, {101, KV_E_IO}, {20000, KV_E_IO}};
  ExpectScansOnBothPaths(cases);
}

// Sets the pixel limit for as long as it lives.
class PixelLimit {
 public:
  explicit PixelLimit(std::uint32_t pixels) : before_(KVImageSetPixelLimit(pixels)) {}
  ~PixelLimit() { KVImageSetPixelLimit(before_); }
  PixelLimit(const PixelLimit&) = delete;
  PixelLimit& operator=(const PixelLimit&) = delete;

 private:
  std::uint32_t before_;
};

// The scans' work is bounded by the pixel limit: 16 full passes over a picture of the
// limit's size (a block costs its band's 64 or fewer coefficients plus 96). The
// 256 x 256 files hold 1024 blocks, so under a limit of their pixels (budget
// 1024 x 2560) 16 scans (1024 x (97 + 15 x 159)) load and 20 are refused, on both
// paths, before any decoding:
// the codec library's header read would decode every scan. A file 10 times the
// limit's picture failed only after all of its scans were decoded.
TEST(LoadLimits, JpegScanWorkIsBoundedByThePixelLimit) {
  const PixelLimit limit(256 * 256);
  const ScanCase cases[] = {{16, KV_OK}, {20, KV_E_IO}, {100, KV_E_IO}};
  ExpectScansOnBothPaths(cases, 256);
}

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An 8-bit run-length BMP of one colour: runs of 255 pixels in two bytes each.
Bytes RunLengthBmp(std::uint32_t width, std::uint32_t height) {
  Bytes rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t left = width; left > 0;) {
      const std::uint32_t run = left < 255 ? left : 255;
      rows.push_back(static_cast<std::uint8_t>(run));
      rows.push_back(1);
      left -= run;
    }
    rows.push_back(0);  // end of row
    rows.push_back(0);
  }
  rows.push_back(0);  // end of picture
  rows.push_back(1);
  const std::uint32_t offset = 14 + 40 + 8;
  Bytes b = {'B', 'M'};
  Put32(b, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(b, 0);
  Put32(b, offset);
  for (const std::uint32_t v : {40u, width, height}) Put32(b, v);
  Put16(b, 1);  // planes
  Put16(b, 8);  // bits per pixel
  for (const std::uint32_t v : {1u, static_cast<std::uint32_t>(rows.size()), 2835u, 2835u, 2u, 0u}) {
    Put32(b, v);  // run-length coding, data size, resolution, colours
  }
  for (const std::uint8_t v : {0, 0, 0, 0, 255, 255, 255, 0}) b.push_back(v);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A run-length grey TGA of one value: runs of 128 pixels in two bytes each.
Bytes RunLengthTga(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, width);
  Put16(b, height);
  b.push_back(8);     // bits per pixel
  b.push_back(0x20);  // rows top to bottom
  for (std::uint64_t left = std::uint64_t{width} * height; left > 0;) {
    const std::uint64_t run = left < 128 ? left : 128;
    b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
    b.push_back(200);
    left -= run;
  }
  return b;
}

// A real progressive file of four components (libjpeg's own script, 18 scans, 3068 a
// block position) is within its budget at the limit's size: 5 passes a component.
// The direct decoder declines it for its colour space only after the check.
TEST(LoadLimits, JpegScanWorkOfFourComponentsHasItsOwnBudget) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(
      Gm(dir, "convert -size 362x362 plasma:fractal -colorspace CMYK -interlace line c.jpg"));
  const Bytes bytes = ReadBytes(dir.File("c.jpg"));
  const PixelLimit limit(362 * 362);
  HeldImage held;
  KVResult status = KV_OK;
  EXPECT_FALSE(KVImageDecodeDirect(held.get(), KV_FILETYPE_JPEG, bytes, &status)) << status;
  held.ExpectUnchanged("a declined CMYK file");
}

// A grey 64-pixel-wide TIFF of JPEG strips of 64 rows each, each strip one stream.
// With `shared`, the strips are all the first one, its bytes held once.
Bytes JpegTiff(const std::vector<Bytes>& strips, bool shared = false) {
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 0);  // the directory's offset, set below
  std::vector<std::uint32_t> offsets;
  for (const Bytes& strip : strips) {
    if (shared && !offsets.empty()) {
      offsets.push_back(offsets[0]);
      continue;
    }
    offsets.push_back(static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), strip.begin(), strip.end());
    if (b.size() % 2 != 0) b.push_back(0);
  }
  // Two or more strips keep their offsets and sizes in arrays after the directory.
  const auto count = static_cast<std::uint32_t>(strips.size());
  const auto directory = static_cast<std::uint32_t>(b.size());
  const std::uint32_t arrays = directory + 2 + 9 * 12 + 4;
  const auto array = [&](std::uint32_t index, std::uint32_t single) {
    return count == 1 ? single : arrays + index * 4 * count;
  };
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(directory >> (8 * i));
  const struct {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
  } entries[] = {{256, 4, 1, 64}, {257, 4, 1, 64 * count}, {258, 3, 1, 8}, {259, 3, 1, 7},
                 {262, 3, 1, 1}, {273, 4, count, array(0, offsets[0])}, {277, 3, 1, 1},
                 {278, 4, 1, 64}, {279, 4, count, array(1, static_cast<std::uint32_t>(strips[0].size()))}};
  Put16(b, 9);
  for (const auto& e : entries) {
    Put16(b, e.tag);
    Put16(b, e.type);
    Put32(b, e.count);
    Put32(b, e.value);
  }
  Put32(b, 0);
  if (count > 1) {
    for (const std::uint32_t offset : offsets) Put32(b, offset);
    for (const Bytes& strip : strips) Put32(b, static_cast<std::uint32_t>(strip.size()));
  }
  return b;
}

// JPEG data inside a TIFF file is held to the same scan work, summed over its strips:
// the TIFF coder decodes every scan of each (a 600 KB file of one 16384 x 16384 strip
// took 10 s before it failed).
TEST(LoadLimits, JpegScanWorkInTiffStripsIsBounded) {
  const struct {
    int strips;
    int scans;
    std::uint32_t limit;
    KVResult status;
  } cases[] = {{1, 16, 4096, KV_OK}, {1, 20, 4096, KV_E_IO}, {2, 16, 8192, KV_OK},
               {2, 20, 8192, KV_E_IO}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.strips) + " strips of " + std::to_string(c.scans);
    const Bytes tiff = JpegTiff(std::vector<Bytes>(static_cast<std::size_t>(c.strips),
                                                   ManyScanJpeg(c.scans, false)));
    const PixelLimit limit(c.limit);
    HeldImage held;
    EXPECT_EQ(KVImageDecodeWithCodec(held.get(), KV_FILETYPE_TIFF, tiff), c.status) << what;
    if (c.status == KV_OK) {
      EXPECT_EQ(held.get()->height, 64 * c.strips) << what;
    } else {
      held.ExpectUnchanged(what);
    }
  }
}

// Strips may share their bytes, so the walk over their streams is bounded as well (by
// the file's size and the scans' budget): 64 strips over one stream of 600 KB are
// refused under a limit of their pixels (budget 10,485,760), two load.
TEST(LoadLimits, TiffStripsSharingOneLongJpegStreamAreBounded) {
  Bytes stream = ManyScanJpeg(2, false);
  Bytes comment = {0xFF, 0xFE, 0xEA, 0x62};  // a comment segment of 60,000 bytes
  comment.resize(comment.size() + 60000 - 2, 'c');
  for (int i = 0; i < 10; ++i) stream.insert(stream.begin() + 2, comment.begin(), comment.end());
  for (const auto& [strips, status] : {std::pair{2, KV_OK}, std::pair{64, KV_E_IO}}) {
    const PixelLimit limit(64 * 64 * 64);
    const Bytes tiff = JpegTiff(std::vector<Bytes>(static_cast<std::size_t>(strips), stream), true);
    HeldImage held;
    EXPECT_EQ(KVImageDecodeWithCodec(held.get(), KV_FILETYPE_TIFF, tiff), status) << strips;
    if (status == KV_OK) {
      EXPECT_EQ(held.get()->height, 64 * strips) << strips;
    } else {
      held.ExpectUnchanged(std::to_string(strips) + " strips");
    }
  }
}

// A strip that starts at the file's last byte holds no JPEG stream: its one 0xFF byte is
// all there is to look at, and nothing past the file is read to tell.
TEST(LoadLimits, AStripAtTheLastByteIsReadNoFurther) {
  Bytes tiff = JpegTiff({Bytes{0}});
  tiff.push_back(0xFF);
  std::uint32_t directory = 0;
  for (int i = 0; i < 4; ++i) directory |= std::uint32_t{tiff[4 + i]} << (8 * i);
  const auto set_value = [&](int entry, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      tiff[directory + 2 + 12 * entry + 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  set_value(5, static_cast<std::uint32_t>(tiff.size() - 1));  // the strip's offset
  set_value(8, 100);                                          // and its claimed size
  tiff.shrink_to_fit();  // the file's bytes end where the buffer does
  HeldImage held;
  EXPECT_LT(KVImageDecodeWithCodec(held.get(), KV_FILETYPE_TIFF, tiff), 0);
  held.ExpectUnchanged("a strip at the last byte");
}

void PutBig32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// An 8 x 8 grey PNG whose one compressed stream (stored blocks) holds its rows and then
// `extra` bytes more, which libpng inflates before it returns the last row; `empty`
// empty data chunks stand between the stream's blocks and its end.
Bytes PngWithTrailingData(std::size_t extra, int empty = 0) {
  Bytes raw;
  for (int y = 0; y < 8; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < 8; ++x) raw.push_back(static_cast<std::uint8_t>(x * 30 + y));
  }
  raw.resize(raw.size() + extra, 0x55);
  Bytes z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(0);
    Put16(z, static_cast<std::uint32_t>(n));
    Put16(z, static_cast<std::uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  Bytes end = {1, 0, 0, 0xFF, 0xFF};  // an empty last block
  PutBig32(end, b << 16 | a);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, load_test::Crc32(&png[start], png.size() - start));
  };
  chunk("IHDR", {0, 0, 0, 8, 0, 0, 0, 8, 8, 0, 0, 0, 0});
  chunk("IDAT", z);
  for (int i = 0; i < empty; ++i) chunk("IDAT", {});
  chunk("IDAT", end);
  chunk("IEND", {});
  return png;
}

// Compressed image data after the rows' data costs inflating all of it (up to 1032
// bytes a byte) for nothing: a little is passed over as before, more than 64 KiB is
// refused on both paths, and so are many empty data chunks there (each read in full).
TEST(LoadLimits, PngDataBeyondTheRowsIsBounded) {
  const struct {
    std::size_t extra;
    int empty;
    KVResult status;
  } cases[] = {{0, 0, KV_OK},       {1000, 0, KV_OK},  {100000, 0, KV_E_IO},
               {1000000, 0, KV_E_IO}, {0, 1000, KV_OK}, {0, 20000, KV_E_IO}};
  for (const auto& c : cases) {
    ExpectOnBothPaths(PngWithTrailingData(c.extra, c.empty), KV_FILETYPE_PNG, c.status,
                      std::to_string(c.extra) + " bytes and " + std::to_string(c.empty) +
                          " empty chunks more");
  }
}

// Files of every kind whose pixels far outnumber their bytes: one limit below their
// pixels refuses each on both paths before any pixel memory is taken; at their pixels,
// each loads.
TEST(LoadLimits, PicturesBeyondThePixelLimitAreRefusedOnBothPaths) {
  constexpr std::uint32_t kWidth = 600;
  constexpr std::uint32_t kHeight = 500;
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 600x500 xc:white -monochrome w.png"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 600x500 xc:white -monochrome -compress LZW w.tif"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 600x500 xc:white -monochrome w.gif"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 600x500 xc:white -colorspace gray w.jpg"));
  WriteBytes(dir.File("w.bmp"), RunLengthBmp(kWidth, kHeight));
  WriteBytes(dir.File("w.tga"), RunLengthTga(kWidth, kHeight));
  const struct {
    const char* file;
    KVFileType type;
  } files[] = {{"w.png", KV_FILETYPE_PNG}, {"w.tif", KV_FILETYPE_TIFF}, {"w.gif", KV_FILETYPE_GIF},
               {"w.jpg", KV_FILETYPE_JPEG}, {"w.bmp", KV_FILETYPE_BMP}, {"w.tga", KV_FILETYPE_TGA}};
  for (const auto& f : files) {
    const Bytes bytes = ReadBytes(dir.File(f.file));
    const std::wstring path = Wide(dir.File(f.file));
    EXPECT_LT(bytes.size() * 32, std::size_t{kWidth} * kHeight) << f.file << " is no bomb";
    {
      const PixelLimit limit(kWidth * kHeight - 1);
      HeldImage loaded;
      EXPECT_EQ(KVImageLoadFromFile(loaded.get(), nullptr, path.c_str()), KV_E_OUTOFMEMORY)
          << f.file;
      loaded.ExpectUnchanged(std::string(f.file) + ", loaded");
      HeldImage codec;
      EXPECT_EQ(KVImageDecodeWithCodec(codec.get(), f.type, bytes), KV_E_OUTOFMEMORY) << f.file;
      codec.ExpectUnchanged(std::string(f.file) + ", codec");
    }
    const PixelLimit limit(kWidth * kHeight);
    for (const bool codec : {false, true}) {
      _KVImage image{};
      EXPECT_EQ(codec ? KVImageDecodeWithCodec(&image, f.type, bytes)
                      : KVImageLoadFromFile(&image, nullptr, path.c_str()),
                KV_OK)
          << f.file << (codec ? ", codec" : ", loaded");
      EXPECT_EQ(image.width, static_cast<std::int32_t>(kWidth)) << f.file;
      EXPECT_EQ(image.height, static_cast<std::int32_t>(kHeight)) << f.file;
      KVImageFree(&image);
    }
  }
}

// RGBE pictures are held to the same limit: refused on the header's size before the
// decoder takes pixel memory, the image untouched; at their pixels they load.
TEST(LoadLimits, RgbePicturesAreHeldToThePixelLimit) {
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20 +X 30\n";
  Bytes bytes(head.begin(), head.end());
  bytes.resize(bytes.size() + 30 * 20 * 4, 0x80);
  ScratchDir dir;
  WriteBytes(dir.File("w.hdr"), bytes);
  const std::wstring path = Wide(dir.File("w.hdr"));
  {
    const PixelLimit limit(30 * 20 - 1);
    HeldImage held;
    EXPECT_EQ(KVImageLoadFromFile(held.get(), nullptr, path.c_str()), KV_E_OUTOFMEMORY);
    held.ExpectUnchanged("an RGBE picture beyond the limit");
  }
  const PixelLimit limit(30 * 20);
  _KVImage image{};
  EXPECT_EQ(KVImageLoadFromFile(&image, nullptr, path.c_str()), KV_OK);
  EXPECT_EQ(image.width, 30);
  EXPECT_EQ(image.height, 20);
  EXPECT_EQ(image.format, KV_FORMAT_RGBF);
  KVImageFree(&image);
}

TEST(LoadLimits, PixelLimitIsTheDefaultUntilSetAndZeroSetsNone) {
  EXPECT_EQ(KVImageGetPixelLimit(), KV_PIXEL_LIMIT_DEFAULT);
  EXPECT_EQ(KV_PIXEL_LIMIT_DEFAULT, 268435456u);
  {
    const PixelLimit none(0);
    EXPECT_EQ(KVImageGetPixelLimit(), 0u);
    // Without a limit of its own the loader still refuses what no record can hold.
    HeldImage held;
    const Bytes bmp = RunLengthBmp(40000, 30000);
    EXPECT_EQ(KVImageDecodeWithCodec(held.get(), KV_FILETYPE_BMP, bmp), KV_E_INVALIDARG);
    held.ExpectUnchanged("a BMP no record can hold");
  }
  EXPECT_EQ(KVImageSetPixelLimit(5), KV_PIXEL_LIMIT_DEFAULT);
  EXPECT_EQ(KVImageSetPixelLimit(KV_PIXEL_LIMIT_DEFAULT), 5u);
}

}  // namespace
