// Bad input: files cut short, headers that claim huge pictures, empty files, folders,
// and content that does not match its name. Each fails with its code, without a crash,
// and leaves the image it was loaded into as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "image/load/kv_image_load_steps.h"
#include "image/load/kv_image_load_checks.h"
#include "image/load/load_fixtures.h"

using load_test::Crc32;
using load_test::Gm;
using load_test::HeldImage;
using load_test::ReadBytes;
using load_test::ScratchDir;
using load_test::Wide;
using load_test::WriteBytes;

namespace {

KVResult Decode(_KVImage* image, KVFileType type, const std::vector<std::uint8_t>& bytes,
                std::size_t length) {
  return KVImageDecodeWithCodec(image, type, std::span<const std::uint8_t>(bytes.data(), length));
}

struct CutCase {
  const char* file;
  const char* options;
  KVFileType type;
  std::size_t keep;  // bytes at the end that hold no picture data (a trailer)
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.file; }

class LoadCutShort : public testing::TestWithParam<CutCase> {};

// Every length from the first byte to the end of the picture data fails.
TEST_P(LoadCutShort, EveryCutFailsAndKeepsTheImage) {
  const CutCase& c = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 29x17 plasma:fractal src.png"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert src.png ") + c.options + " " + c.file));
  const std::vector<std::uint8_t> bytes = ReadBytes(dir.File(c.file));
  ASSERT_GT(bytes.size(), c.keep);
  HeldImage held;
  ASSERT_EQ(Decode(held.get(), c.type, bytes, 0), KV_E_IO);
  int decoded = 0;
  for (std::size_t length = 1; length < bytes.size() - c.keep; length += 3) {
    const KVResult status = Decode(held.get(), c.type, bytes, length);
    if (status != KV_E_IO && ++decoded <= 3) {
      ADD_FAILURE() << c.file << " cut to " << length << " of " << bytes.size() << ": "
                    << KVResultName(status);
    }
  }
  EXPECT_EQ(decoded, 0);
  held.ExpectUnchanged(c.file);
  // The whole file does decode.
  _KVImage image{};
  EXPECT_EQ(Decode(&image, c.type, bytes, bytes.size()), KV_OK);
  KVImageFree(&image);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadCutShort,
    testing::Values(CutCase{"a.png", "", KV_FILETYPE_PNG, 12},
                    CutCase{"a.jpg", "", KV_FILETYPE_JPEG, 2},
                    CutCase{"p.jpg", "-interlace Line", KV_FILETYPE_JPEG, 2},
                    CutCase{"a.bmp", "", KV_FILETYPE_BMP, 0},
                    CutCase{"r.bmp", "-colors 16 -compress RLE", KV_FILETYPE_BMP, 0},
                    CutCase{"a.tga", "", KV_FILETYPE_TGA, 0},
                    CutCase{"r.tga", "-compress RLE", KV_FILETYPE_TGA, 0},
                    CutCase{"a.gif", "", KV_FILETYPE_GIF, 2},
                    CutCase{"a.tif", "", KV_FILETYPE_TIFF, 0},
                    CutCase{"p.tif", "-colors 16", KV_FILETYPE_TIFF, 0}));


// Pictures at the densest coding their format allows in practice (one bit a pixel, all
// white) stay within the size bound and load.
struct DenseCase {
  const char* file;
  const char* options;
};

void PrintTo(const DenseCase& c, std::ostream* os) { *os << c.file; }

class LoadDense : public testing::TestWithParam<DenseCase> {};

TEST_P(LoadDense, PassesTheSizeBound) {
  const DenseCase& c = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(
      Gm(dir, std::string("convert -size 2000x2000 xc:white ") + c.options + " " + c.file));
  const std::vector<std::uint8_t> bytes = ReadBytes(dir.File(c.file));
  const KVFileType type = KVGetFileType(Wide(c.file).c_str());
  // Far more pixels than bytes: the floor alone would not let it through.
  ASSERT_GT(4000000u, raruz::image_load::MaxPixelsFor(type, 0));
  ASSERT_GT(4000000u / bytes.size(), 100u);
  _KVImage image{};
  ASSERT_EQ(Decode(&image, type, bytes, bytes.size()), KV_OK);
  EXPECT_EQ(image.width, 2000);
  EXPECT_EQ(image.height, 2000);
  const KVImagePixels pixels(image);
  EXPECT_EQ(pixels.row(image, 1999)[3 * 1999], 255);
  KVImageFree(&image);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadDense,
                         testing::Values(DenseCase{"w.png", "-monochrome"},
                                         DenseCase{"w.gif", "-monochrome"},
                                         DenseCase{"w.jpg", "-colorspace gray"},
                                         DenseCase{"lzw.tif", "-monochrome -compress LZW"},
                                         DenseCase{"fax.tif", "-monochrome -compress Group4"}));

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, bool big) {
  b[at + (big ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
  b[at + (big ? 1 : 0)] = static_cast<std::uint8_t>(v);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) {
    b[at + (big ? i : 3 - i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
}

std::size_t Find(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> what) {
  const auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
  EXPECT_NE(it, b.end());
  return static_cast<std::size_t>(it - b.begin());
}

// One small file of each of the six formats, made from a 16 x 8 picture.
constexpr struct {
  const char* file;
  KVFileType type;
} kSixFormats[] = {{"a.png", KV_FILETYPE_PNG}, {"a.jpg", KV_FILETYPE_JPEG},
                   {"a.bmp", KV_FILETYPE_BMP}, {"a.tga", KV_FILETYPE_TGA},
                   {"a.gif", KV_FILETYPE_GIF}, {"a.tif", KV_FILETYPE_TIFF}};

// Rewrites the picture size in a file's header to w x h.
void ClaimSize(std::vector<std::uint8_t>& b, KVFileType type, std::uint32_t w, std::uint32_t h) {
  switch (type) {
    case KV_FILETYPE_PNG:
      Put32(b, 16, w, true);
      Put32(b, 20, h, true);
      Put32(b, 29, Crc32(&b[12], 17), true);
      break;
    case KV_FILETYPE_JPEG: {
      const std::size_t sof = Find(b, {0xFF, 0xC0});
      Put16(b, sof + 5, h, true);
      Put16(b, sof + 7, w, true);
      break;
    }
    case KV_FILETYPE_BMP:
      Put32(b, 18, w, false);
      Put32(b, 22, h, false);
      break;
    case KV_FILETYPE_TGA:
      Put16(b, 12, w, false);
      Put16(b, 14, h, false);
      break;
    case KV_FILETYPE_GIF: {
      Put16(b, 6, w, false);
      Put16(b, 8, h, false);
      const std::size_t descriptor = Find(b, {0x2C, 0, 0, 0, 0});
      Put16(b, descriptor + 5, w, false);
      Put16(b, descriptor + 7, h, false);
      break;
    }
    case KV_FILETYPE_TIFF: {
      // Width and length are the first two entries, each one SHORT or LONG held in place.
      const std::size_t directory = b[4] | (b[5] << 8);
      for (std::size_t entry = directory + 2; entry < directory + 2 + 2 * 12; entry += 12) {
        const std::uint32_t value = b[entry] == 0 ? w : h;
        if (b[entry + 2] == 3) Put16(b, entry + 8, value, false);
        else Put32(b, entry + 8, value, false);
      }
      break;
    }
  }
}

TEST(LoadBadInput, HeadersClaimingHugePicturesFailBeforeDecoding) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 16x8 plasma:fractal src.png"));
  // 4000 x 4000 is within every format's reach of a real file, yet far beyond these few
  // bytes; 65000 x 65000 would take gigabytes.
  const std::uint32_t claims[][2] = {{4000, 4000}, {65000, 65000}, {65000, 1}, {1, 65000}};
  HeldImage held;
  for (const auto& f : kSixFormats) {
    ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert src.png ") + f.file));
    const std::vector<std::uint8_t> original = ReadBytes(dir.File(f.file));
    for (const auto& claim : claims) {
      std::vector<std::uint8_t> bytes = original;
      ClaimSize(bytes, f.type, claim[0], claim[1]);
      const std::string what = std::string(f.file) + " claiming " + std::to_string(claim[0]) +
                               "x" + std::to_string(claim[1]);
      // 65000 x 1 and 1 x 65000 may fit the bound; then the data falls short instead.
      // 65000 x 65000 is beyond the pixel limit, which is checked first.
      const KVResult expected = claim[0] == claim[1] && claim[0] == 65000 ? KV_E_OUTOFMEMORY : KV_E_IO;
      EXPECT_EQ(Decode(held.get(), f.type, bytes, bytes.size()), expected) << what;
    }
  }
  held.ExpectUnchanged("after huge claims");
}

// The codec library's header read of a PNG file takes a buffer of one whole row, so the
// claim is refused on the bytes first: a 2 GB row claimed by a few bytes costs no memory.
TEST(LoadBadInput, PngHeaderClaimingAHugeRowTakesNoMemory) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 16x8 plasma:fractal src.png"));
  std::vector<std::uint8_t> bytes = ReadBytes(dir.File("src.png"));
  ClaimSize(bytes, KV_FILETYPE_PNG, 251658243, 16973826);
  rusage before{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
  HeldImage held;
  EXPECT_EQ(Decode(held.get(), KV_FILETYPE_PNG, bytes, bytes.size()), KV_E_OUTOFMEMORY);
  rusage after{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
  // The peak resident size, in KiB, grows by far less than one such row.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
  held.ExpectUnchanged("after a huge PNG row");
  // The direct PNG decoder, which the loader tries first, takes no such row either.
  EXPECT_EQ(KVImageDecode(held.get(), KV_FILETYPE_PNG, std::span<const std::uint8_t>(bytes)),
            KV_E_OUTOFMEMORY);
  ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
  held.ExpectUnchanged("after a huge PNG row, direct");

  const struct {
    std::uint32_t w, h;
    KVResult status;
  } claims[] = {{16, 8, KV_OK},           {1576960, 1, KV_OK},     {1576961, 1, KV_E_IO},
                {1, 1576961, KV_E_IO},     {1255, 1256, KV_OK},     {1256, 1256, KV_E_IO},
                {251658243, 16973826, KV_E_OUTOFMEMORY},
                {0xFFFFFFFF, 0xFFFFFFFF, KV_E_OUTOFMEMORY}};
  for (const auto& c : claims) {
    // 64 bytes may hold 2^20 + 64 x 8256 = 1576960 pixels.
    std::vector<std::uint8_t> claimed = ReadBytes(dir.File("src.png"));
    ClaimSize(claimed, KV_FILETYPE_PNG, c.w, c.h);
    claimed.resize(64);
    EXPECT_EQ(raruz::image_load::CheckPngHeader(claimed, false), c.status) << c.w << "x" << c.h;
  }
  // No header to read: left to the codec library.
  EXPECT_EQ(raruz::image_load::CheckPngHeader(std::span<const std::uint8_t>(), false), KV_OK);
}

// A header claiming 23168 x 23168 pixels (2 GB of BGRA) with the bytes that the
// format's densest coding needs for them: the default pixel limit refuses it on both
// paths, on the header, before any pixel memory is taken.
TEST(LoadBadInput, DefaultPixelLimitRefusesA23168SquareClaim) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 16x8 plasma:fractal src.png"));
  ASSERT_EQ(KVImageGetPixelLimit(), KV_PIXEL_LIMIT_DEFAULT);
  constexpr std::uint32_t kSide = 23168;
  rusage before{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
  HeldImage held;
  for (const auto& f : kSixFormats) {
    ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert src.png ") + f.file));
    std::vector<std::uint8_t> bytes = ReadBytes(dir.File(f.file));
    ClaimSize(bytes, f.type, kSide, kSide);
    // Trailing bytes, so that the claim passes the format's bound on pixels per byte.
    const std::uint64_t pixels = std::uint64_t{kSide} * kSide;
    std::uint64_t size = bytes.size();
    while (raruz::image_load::MaxPixelsFor(f.type, size) < pixels) size += 4096;
    bytes.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(Decode(held.get(), f.type, bytes, bytes.size()), KV_E_OUTOFMEMORY) << f.file;
    EXPECT_EQ(KVImageDecode(held.get(), f.type, std::span<const std::uint8_t>(bytes)),
              KV_E_OUTOFMEMORY)
        << f.file << ", loader";
  }
  rusage after{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
  // The peak resident size, in KiB, grows by far less than one such picture.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
  held.ExpectUnchanged("after 23168 x 23168 claims");
}

TEST(LoadBadInput, EmptyFilesFoldersAndMissingFiles) {
  ScratchDir dir;
  HeldImage held;
  for (const char* name : {"e.bmp", "e.jpg", "e.png", "e.tga", "e.gif", "e.tif", "e.hdr"}) {
    WriteBytes(dir.File(name), {});
    EXPECT_EQ(KVImageLoadFromFile(held.get(), nullptr, Wide(dir.File(name)).c_str()), KV_E_IO)
        << name;
  }
  ASSERT_EQ(mkdir(dir.File("folder.png").c_str(), 0700), 0);
  EXPECT_EQ(KVImageLoadFromFile(held.get(), nullptr, Wide(dir.File("folder.png")).c_str()),
            KV_E_IO);
  std::int32_t type = -1;
  EXPECT_EQ(KVImageLoadFromFile(held.get(), &type, Wide(dir.File("missing.gif")).c_str()),
            KV_E_NOFILE);
  EXPECT_EQ(type, KV_FILETYPE_GIF);
  // An unknown type is refused before the file is looked at, and no type is stored.
  WriteBytes(dir.File("picture.xyz"), {1, 2, 3});
  type = -1;
  EXPECT_EQ(KVImageLoadFromFile(held.get(), &type, Wide(dir.File("picture.xyz")).c_str()),
            KV_E_INVALIDARG);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(KVImageLoadFromFile(held.get(), &type, nullptr), KV_E_INVALIDARG);
  held.ExpectUnchanged("after failed loads");
}

TEST(LoadBadInput, ContentDecidesTheCoderOnlyAmongTheSixFormats) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 5x3 gradient:red-blue src.png"));
  for (const char* made : {"src.jpg", "src.ppm", "src.tga", "src.bmp"}) {
    ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert src.png ") + made));
  }
  const struct {
    const char* content;
    const char* name;  // the same bytes under this name
    KVResult status;
  } cases[] = {
      {"src.png", "png-as.jpg", KV_OK},  {"src.jpg", "jpg-as.tif", KV_OK},
      {"src.bmp", "bmp-as.gif", KV_OK},  {"src.tga", "tga-as.tga", KV_OK},
      {"src.tga", "tga-as.bmp", KV_E_IO},  // no signature: the name's coder refuses it
      {"src.ppm", "ppm-as.png", KV_E_IO},  {"src.ppm", "ppm-as.tga", KV_E_IO},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.name), ReadBytes(dir.File(c.content)));
    _KVImage image{};
    EXPECT_EQ(KVImageLoadFromFile(&image, nullptr, Wide(dir.File(c.name)).c_str()), c.status)
        << c.name;
    if (c.status == KV_OK) {
      EXPECT_EQ(image.width, 5) << c.name;
    }
    KVImageFree(&image);
  }
}

}  // namespace
