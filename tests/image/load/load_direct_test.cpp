// The direct JPEG and PNG decoders against the codec library's path on the very same
// bytes: every file a direct decoder takes must come out with the same code, pixels,
// format and resolution, whole, cut short or corrupted; the kinds it must leave to the
// codec library are declined with the image untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "image/load/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::Crc32;
using load_test::Gm;
using load_test::ReadBytes;
using load_test::ScratchDir;
using load_test::WriteBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An image that already holds a 2 x 1 picture, as a caller's record may, in heap or
// memory-mapped pixel memory.
void Hold(_KVImage* image, bool alignRows, std::int16_t storage = KV_STORAGE_HEAP) {
  *image = _KVImage{};
  image->alignRows = alignRows ? 1 : 0;
  image->storage = storage;
  ASSERT_EQ(KVImageCreate(image, 2, 1, KV_FORMAT_BGRA32, &KVColorZero), KV_OK);
  const std::uint8_t content[8] = {10, 20, 30, 0, 40, 50, 60, 100};
  std::memcpy(KVImagePixels(*image).data(), content, sizeof content);
  image->dpiX = 11;
  image->dpiY = 12;
}

Bytes Contents(const _KVImage& image) {
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return {};
  return Bytes(pixels.data(), pixels.data() + std::size_t(image.height) * image.stride);
}

// Both records, field by field and pixel by pixel.
void ExpectSameRecord(const _KVImage& direct, const _KVImage& codec, const std::string& what) {
  EXPECT_EQ(direct.width, codec.width) << what;
  EXPECT_EQ(direct.height, codec.height) << what;
  EXPECT_EQ(direct.format, codec.format) << what;
  EXPECT_EQ(direct.stride, codec.stride) << what;
  EXPECT_EQ(direct.dpiX, codec.dpiX) << what;
  EXPECT_EQ(direct.dpiY, codec.dpiY) << what;
  const Bytes a = Contents(direct);
  const Bytes b = Contents(codec);
  ASSERT_EQ(a.size(), b.size()) << what;
  const auto first = std::mismatch(a.begin(), a.end(), b.begin());
  if (first.first != a.end()) {
    const std::size_t at = std::size_t(first.first - a.begin());
    ADD_FAILURE() << what << ": "
                  << std::count_if(a.begin(), a.end(), [&, i = std::size_t{0}](std::uint8_t v) mutable {
                       return v != b[i++];
                     })
                  << " bytes differ, the first at byte " << at << " (row " << at / direct.stride
                  << "): " << int(*first.first) << " against " << int(*first.second);
  }
}

enum class Path { kDirect, kCodec };

// Decodes `bytes` both ways into records that held a picture before (the direct
// decoder's record in `storage`). Returns which path the loader takes for them, after
// checking that a declined file left its record alone and a taken one came out as the
// codec library's does.
Path ExpectSameAsCodec(std::span<const std::uint8_t> bytes, KVFileType type, bool alignRows,
                       const std::string& what, std::int16_t storage = KV_STORAGE_HEAP) {
  _KVImage direct{};
  _KVImage codec{};
  Hold(&direct, alignRows, storage);
  Hold(&codec, alignRows);
  const _KVImage before = direct;
  KVResult directStatus = KV_E_FAIL;
  const bool taken = KVImageDecodeDirect(&direct, type, bytes, &directStatus);
  const KVResult codecStatus = KVImageDecodeWithCodec(&codec, type, bytes);
  if (taken) {
    if (directStatus != codecStatus) {
      ADD_FAILURE() << what << ": " << KVResultName(directStatus) << " directly, "
                    << KVResultName(codecStatus) << " through the codec library";
    } else {
      ExpectSameRecord(direct, codec, what);
    }
    if (directStatus < 0) {
      EXPECT_EQ(std::memcmp(&direct, &before, sizeof before), 0) << what << ": record changed";
    }
  } else {
    EXPECT_EQ(std::memcmp(&direct, &before, sizeof before), 0) << what << ": declined, yet changed";
  }
  KVImageFree(&direct);
  KVImageFree(&codec);
  return taken ? Path::kDirect : Path::kCodec;
}

// A 61 x 37 picture with a different value in every pixel and channel, odd in both
// sizes so that chroma subsampling and the interlace passes meet partial blocks, and
// the same with alpha from clear to opaque.
void MakeSources(const ScratchDir& dir) {
  Bytes rgb;
  Bytes rgba;
  std::uint32_t seed = 7;
  for (int y = 0; y < 37; ++y) {
    for (int x = 0; x < 61; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 27);
      const std::uint8_t pixel[4] = {std::uint8_t(x * 4 + noise), std::uint8_t(y * 7 + x),
                                     std::uint8_t(250 - x * 3 - y + noise),
                                     std::uint8_t(x * 4 + y)};
      rgb.insert(rgb.end(), pixel, pixel + 3);
      rgba.insert(rgba.end(), pixel, pixel + 4);
    }
  }
  WriteBytes(dir.File("src.rgb"), rgb);
  WriteBytes(dir.File("src.rgba"), rgba);
  Gm(dir, "convert -size 61x37 -depth 8 rgb:src.rgb src.png");
  Gm(dir, "convert -size 61x37 -depth 8 rgba:src.rgba alpha.png");
}

// ---- byte edits of PNG and JPEG files ----

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// Where the chunk `type` starts (its length field); the file's size when there is none.
std::size_t FindChunk(const Bytes& png, const char* type) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    at += 12 + std::size_t{length};
  }
  return png.size();
}

// The file with a chunk inserted before its first IDAT.
Bytes WithChunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk(8);
  Put32(chunk, 0, std::uint32_t(data.size()));
  std::memcpy(&chunk[4], type, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  chunk.resize(chunk.size() + 4);
  Put32(chunk, chunk.size() - 4, Crc32(&chunk[4], data.size() + 4));
  Bytes out = png;
  out.insert(out.begin() + std::ptrdiff_t(FindChunk(png, "IDAT")), chunk.begin(), chunk.end());
  return out;
}

// The palette cut to its first `entries` colours, so that higher indices point past it.
Bytes WithShortPalette(const Bytes& png, std::uint32_t entries) {
  Bytes out = png;
  const std::size_t at = FindChunk(out, "PLTE");
  if (at == out.size()) {
    ADD_FAILURE() << "no palette";
    return out;
  }
  const std::uint32_t length = (out[at] << 24) | (out[at + 1] << 16) | (out[at + 2] << 8) | out[at + 3];
  out.erase(out.begin() + std::ptrdiff_t(at + 8 + entries * 3),
            out.begin() + std::ptrdiff_t(at + 8 + length));
  Put32(out, at, entries * 3);
  Put32(out, at + 8 + entries * 3, Crc32(&out[at + 4], entries * 3 + 4));
  return out;
}

// The JFIF marker's units and densities rewritten (the tool writes JFIF first).
Bytes WithDensity(const Bytes& jpeg, std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  Bytes out = jpeg;
  EXPECT_EQ(std::memcmp(&out[6], "JFIF", 5), 0);
  out[13] = units;
  out[14] = std::uint8_t(x >> 8);
  out[15] = std::uint8_t(x);
  out[16] = std::uint8_t(y >> 8);
  out[17] = std::uint8_t(y);
  return out;
}

// ---- the fixture matrix ----

struct FileCase {
  const char* file;     // written by the tool; its extension chooses the coder
  const char* options;  // the tool's arguments before the output name
  Path path;            // the decoder the loader must use
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

class DirectMatchesCodec : public testing::TestWithParam<FileCase> {};

TEST_P(DirectMatchesCodec, SamePixelsFormatAndResolution) {
  const FileCase& c = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSources(dir));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert ") + c.options + " '" + c.file + "'"));
  std::string name = c.file;
  name = name.substr(name.find(':') + 1);  // the tool's coder prefix
  const Bytes bytes = ReadBytes(dir.File(name));
  const KVFileType type = KVGetFileType(load_test::Wide(name).c_str());
  for (const bool align : {false, true}) {
    // The direct decoders write their rows straight into new memory of the record's own
    // kind, heap or memory-mapped.
    for (const std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
      const std::string what = name + (align ? " aligned" : "") +
                               (storage == KV_STORAGE_MMF ? " mapped" : "");
      EXPECT_EQ(ExpectSameAsCodec(bytes, type, align, what, storage), c.path) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, DirectMatchesCodec,
    testing::Values(FileCase{"q90.jpg", "src.png -quality 90", Path::kDirect},
                    FileCase{"q100.jpg", "src.png -quality 100", Path::kDirect},
                    FileCase{"s11.jpg", "src.png -sampling-factor 1x1", Path::kDirect},
                    FileCase{"s21.jpg", "src.png -sampling-factor 2x1", Path::kDirect},
                    FileCase{"s12.jpg", "src.png -sampling-factor 1x2", Path::kDirect},
                    FileCase{"s41.jpg", "src.png -sampling-factor 4x1", Path::kDirect},
                    FileCase{"progressive.jpg", "src.png -interlace Line", Path::kDirect},
                    FileCase{"gray.jpg", "src.png -colorspace gray", Path::kDirect},
                    FileCase{"grayprog.jpg", "src.png -colorspace gray -interlace Line",
                             Path::kDirect},
                    FileCase{"inch.jpg", "src.png -density 300 -units PixelsPerInch",
                             Path::kDirect},
                    FileCase{"cm.jpg", "src.png -density 38 -units PixelsPerCentimeter",
                             Path::kDirect},
                    FileCase{"cmyk.jpg", "src.png -colorspace CMYK", Path::kCodec}));

INSTANTIATE_TEST_SUITE_P(
    Png, DirectMatchesCodec,
    testing::Values(
        FileCase{"rgb.png", "src.png", Path::kDirect},
        FileCase{"rgba.png", "alpha.png", Path::kDirect},
        FileCase{"opaque.png", "src.png -matte", Path::kDirect},
        FileCase{"gray.png", "src.png -colorspace gray", Path::kDirect},
        FileCase{"grayalpha.png", "alpha.png -colorspace gray", Path::kDirect},
        FileCase{"mono.png", "src.png -monochrome", Path::kDirect},
        FileCase{"gray4.png", "src.png -colorspace gray -colors 16", Path::kDirect},
        FileCase{"palette2.png", "src.png -colors 2", Path::kDirect},
        FileCase{"palette4.png", "src.png -colors 4", Path::kDirect},
        FileCase{"palette16.png", "src.png -colors 16", Path::kDirect},
        FileCase{"palette.png", "src.png -colors 90", Path::kDirect},
        FileCase{"keyed.png",
                 "src.png -fill '#ff00ff' -draw 'rectangle 0,0 9,5' -transparent '#ff00ff' "
                 "-colors 9",
                 Path::kDirect},
        FileCase{"PNG8:alpha8.png", "alpha.png", Path::kDirect},
        FileCase{"deep.png", "src.png -depth 16", Path::kDirect},
        FileCase{"deepalpha.png", "alpha.png -depth 16", Path::kDirect},
        FileCase{"deepgray.png", "src.png -colorspace gray -depth 16", Path::kDirect},
        FileCase{"interlaced.png", "src.png -interlace Line", Path::kDirect},
        FileCase{"interlacedpalette.png", "src.png -colors 9 -interlace Line", Path::kDirect},
        FileCase{"interlaceddeep.png", "alpha.png -depth 16 -interlace Line", Path::kDirect},
        FileCase{"dpi.png", "src.png -density 72 -units PixelsPerInch", Path::kDirect},
        FileCase{"dpcm.png", "src.png -density 40 -units PixelsPerCentimeter",
                 Path::kDirect}));

// Byte-edited files: densities, transparent colours, private chunks and palettes.
struct EditCase {
  const char* what;
  const char* source;  // the tool writes it from src.png
  Bytes (*edit)(const Bytes&);
  Path path;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class EditedMatchesCodec : public testing::TestWithParam<EditCase> {};

TEST_P(EditedMatchesCodec, SameResultOrDeclined) {
  const EditCase& c = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSources(dir));
  const std::string source = c.source;
  std::string name = source.substr(source.rfind(' ') + 1);
  name = name.substr(name.find(':') + 1);  // the tool's coder prefix
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert " + source));
  const Bytes bytes = c.edit(ReadBytes(dir.File(name)));
  const KVFileType type = KVGetFileType(load_test::Wide(name).c_str());
  EXPECT_EQ(ExpectSameAsCodec(bytes, type, false, c.what), c.path) << c.what;
}

#define kKeyRect \
  "src.png -fill '#102030' -draw 'rectangle 0,0 9,5'"

const EditCase kEdits[] = {
    {"jfif units 0", "src.png a.jpg", [](const Bytes& b) { return WithDensity(b, 0, 72, 72); },
     Path::kDirect},
    {"jfif 1 x 1 inch", "src.png a.jpg", [](const Bytes& b) { return WithDensity(b, 1, 1, 1); },
     Path::kDirect},
    {"jfif 1 x 300 inch", "src.png a.jpg",
     [](const Bytes& b) { return WithDensity(b, 1, 1, 300); }, Path::kDirect},
    {"jfif 2 x 300 inch", "src.png a.jpg",
     [](const Bytes& b) { return WithDensity(b, 1, 2, 300); }, Path::kDirect},
    {"jfif 0 x 0 inch", "src.png a.jpg", [](const Bytes& b) { return WithDensity(b, 1, 0, 0); },
     Path::kDirect},
    {"jfif 65535 x 3 cm", "src.png a.jpg",
     [](const Bytes& b) { return WithDensity(b, 2, 65535, 3); }, Path::kDirect},
    {"jfif units 3", "src.png a.jpg", [](const Bytes& b) { return WithDensity(b, 3, 72, 72); },
     Path::kDirect},
    {"jfif version 3", "src.png a.jpg",
     [](const Bytes& b) {
       Bytes out = b;
       out[11] = 3;  // a major version libjpeg warns about
       return out;
     },
     Path::kDirect},
    {"no jfif", "src.png a.jpg",
     [](const Bytes& b) {
       Bytes out(b.begin(), b.begin() + 2);
       out.insert(out.end(), b.begin() + 20, b.end());
       return out;
     },
     Path::kDirect},
    {"bytes before a marker", "src.png a.jpg",
     [](const Bytes& b) {
       Bytes out = b;
       out.insert(out.begin() + 20, {0x00, 0x00, 0x00});
       return out;
     },
     Path::kDirect},
    // The codec library leaves the pixels of a transparent colour opaque (keying the
    // colour of a rectangle drawn into the picture): such files are its own.
    {"rgb with a transparent colour", kKeyRect " PNG24:a.png",
     [](const Bytes& b) { return WithChunk(b, "tRNS", {0, 0x10, 0, 0x20, 0, 0x30}); },
     Path::kCodec},
    {"grey with a transparent level", kKeyRect " -colorspace gray -depth 8 a.png",
     [](const Bytes& b) { return WithChunk(b, "tRNS", {0, 0x1E}); }, Path::kCodec},
    {"16-bit rgb with a transparent colour", kKeyRect " -depth 16 a.png",
     [](const Bytes& b) {
       return WithChunk(b, "tRNS", {0x10, 0x10, 0x20, 0x20, 0x30, 0x30});
     },
     Path::kCodec},
    // libpng drops a tRNS chunk of the wrong length, so the file has no alpha.
    {"rgb with a malformed tRNS", "src.png PNG24:a.png",
     [](const Bytes& b) { return WithChunk(b, "tRNS", {0, 0, 0}); }, Path::kDirect},
    {"pHYs of unknown unit", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "pHYs", {0, 0, 0, 100, 0, 0, 0, 200, 0}); },
     Path::kDirect},
    {"pHYs of 1 pixel a metre", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 1}); },
     Path::kDirect},
    {"pHYs of 2^32 - 1 a metre", "src.png a.png",
     [](const Bytes& b) {
       return WithChunk(b, "pHYs", {255, 255, 255, 255, 0, 0, 0x0E, 0xC4, 1});
     },
     Path::kDirect},
    {"pHYs too short", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "pHYs", {0, 0, 0x0E, 0xC4, 1}); }, Path::kDirect},
    {"tIME chunk", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "tIME", {7, 230, 1, 2, 3, 4, 5}); },
     Path::kDirect},
    {"private chunk", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "prVt", {1, 2, 3}); }, Path::kCodec},
    {"page geometry chunk", "src.png a.png",
     [](const Bytes& b) { return WithChunk(b, "vpAg", {0, 0, 0, 61, 0, 0, 0, 37, 0}); },
     Path::kCodec},
    {"palette with opaque tRNS", "src.png -colors 9 a.png",
     [](const Bytes& b) { return WithChunk(b, "tRNS", {255, 255, 255}); }, Path::kDirect},
    {"index past the palette", "src.png -colors 9 a.png",
     [](const Bytes& b) { return WithShortPalette(b, 4); }, Path::kCodec},
};

INSTANTIATE_TEST_SUITE_P(Files, EditedMatchesCodec, testing::ValuesIn(kEdits));

// ---- damaged files ----

struct DamageCase {
  const char* file;
  const char* options;  // how the tool writes it from a small plasma picture
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.file; }

class DamagedMatchesCodec : public testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Gm(dir_, "convert -size 29x17 plasma:fractal src.png"));
    ASSERT_NO_FATAL_FAILURE(
        Gm(dir_, std::string("convert src.png ") + GetParam().options + " " + GetParam().file));
    bytes_ = ReadBytes(dir_.File(GetParam().file));
    type_ = KVGetFileType(load_test::Wide(GetParam().file).c_str());
    ASSERT_GT(bytes_.size(), 100u);
  }

  // About 150 positions spread over the whole file, the last byte included.
  std::size_t Step() const { return std::max<std::size_t>(1, bytes_.size() / 150); }

  ScratchDir dir_;
  Bytes bytes_;
  KVFileType type_ = KV_FILETYPE_UNKNOWN;
};

// Every length, into the trailer too: the same code (and picture, where one decodes).
TEST_P(DamagedMatchesCodec, EveryCutGivesTheCodecsResult) {
  int direct = 0;
  for (std::size_t length = 1; length < bytes_.size(); length += Step()) {
    const std::span<const std::uint8_t> cut(bytes_.data(), length);
    direct += ExpectSameAsCodec(cut, type_, false, std::string(GetParam().file) + " cut to " +
                                                       std::to_string(length)) == Path::kDirect;
  }
  // Only cuts inside the signature are left to the codec library.
  EXPECT_GE(direct, int((bytes_.size() - 8) / Step()));
}

TEST_P(DamagedMatchesCodec, CorruptBytesGiveTheCodecsResult) {
  for (std::size_t at = 2; at < bytes_.size(); at += Step()) {
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF},
                                     std::uint8_t(bytes_[at] ^ 0x55)}) {
      Bytes bad = bytes_;
      bad[at] = value;
      ExpectSameAsCodec(bad, type_, false,
                        std::string(GetParam().file) + " byte " + std::to_string(at) + " = " +
                            std::to_string(value));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedMatchesCodec,
                         testing::Values(DamageCase{"a.jpg", "-quality 90"},
                                         DamageCase{"p.jpg", "-interlace Line"},
                                         DamageCase{"g.jpg", "-colorspace gray"},
                                         DamageCase{"a.png", ""},
                                         DamageCase{"i.png", "-interlace Line"},
                                         DamageCase{"d.png", "-depth 16 -matte"},
                                         DamageCase{"p.png", "-colors 9"}));

// libjpeg gives up on a scan that holds a marker it does not know; the codec library
// keeps the rows it had and calls that a warning. Both paths fail such a file.
TEST(DirectDecoders, JpegThatLibjpegGivesUpOnFails) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 64x64 plasma:fractal src.png"));
  for (const char* options : {"", "-colorspace CMYK"}) {
    ASSERT_NO_FATAL_FAILURE(Gm(dir, std::string("convert src.png ") + options + " a.jpg"));
    Bytes bytes = ReadBytes(dir.File("a.jpg"));
    const std::uint8_t sos[2] = {0xFF, 0xDA};
    const std::size_t scan = std::size_t(std::search(bytes.begin(), bytes.end(), sos, sos + 2) - bytes.begin());
    ASSERT_LT(scan, bytes.size());
    std::size_t at = scan + (bytes.size() - scan) / 2;
    while (bytes[at - 1] == 0xFF) ++at;
    bytes[at] = 0xFF;
    bytes[at + 1] = 0x52;  // no marker libjpeg knows
    for (const bool direct : {true, false}) {
      _KVImage image{};
      Hold(&image, false);
      const _KVImage before = image;
      const KVResult status = direct ? KVImageDecode(&image, KV_FILETYPE_JPEG, bytes)
                                     : KVImageDecodeWithCodec(&image, KV_FILETYPE_JPEG, bytes);
      EXPECT_STREQ(KVResultName(status), "KV_E_IO") << options << (direct ? " loader" : " codec");
      EXPECT_EQ(std::memcmp(&image, &before, sizeof before), 0) << options;
      KVImageFree(&image);
    }
  }
}

// A header that claims far more pixels than the bytes hold fails before any pixel
// memory is taken, with the codec library's code.
TEST(DirectDecoders, HugeClaimsFailAsOnTheCodecPath) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 16x8 plasma:fractal a.png"));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert a.png a.jpg"));
  const std::uint32_t claims[][2] = {{4000, 4000}, {65000, 65000}, {65000, 1}, {1, 65000},
                                     {0, 8}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& claim : claims) {
    const std::string what = std::to_string(claim[0]) + " x " + std::to_string(claim[1]);
    Bytes png = ReadBytes(dir.File("a.png"));
    Put32(png, 16, claim[0]);
    Put32(png, 20, claim[1]);
    Put32(png, 29, Crc32(&png[12], 17));
    EXPECT_EQ(ExpectSameAsCodec(png, KV_FILETYPE_PNG, false, "png " + what), Path::kDirect);
    if (claim[0] > 0xFFFF || claim[1] > 0xFFFF) continue;
    Bytes jpeg = ReadBytes(dir.File("a.jpg"));
    const std::uint8_t sof[2] = {0xFF, 0xC0};
    const auto at = std::search(jpeg.begin(), jpeg.end(), sof, sof + 2) - jpeg.begin();
    ASSERT_LT(std::size_t(at), jpeg.size());
    jpeg[at + 5] = std::uint8_t(claim[1] >> 8);
    jpeg[at + 6] = std::uint8_t(claim[1]);
    jpeg[at + 7] = std::uint8_t(claim[0] >> 8);
    jpeg[at + 8] = std::uint8_t(claim[0]);
    EXPECT_EQ(ExpectSameAsCodec(jpeg, KV_FILETYPE_JPEG, false, "jpeg " + what), Path::kDirect);
  }
}

// A record over the host's own memory gets the picture copied in when the size fits,
// and is refused as the codec library's path refuses it when not; a failed load leaves
// a memory-mapped record's block and pixels as they were.
TEST(DirectDecoders, BorrowedAndMappedRecords) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSources(dir));
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert src.png a.jpg"));
  for (const char* name : {"src.png", "a.jpg"}) {
    const Bytes bytes = ReadBytes(dir.File(name));
    const KVFileType type = KVGetFileType(load_test::Wide(name).c_str());
    _KVImage codec{};
    ASSERT_EQ(KVImageDecodeWithCodec(&codec, type, bytes), KV_OK) << name;
    for (const std::int32_t width : {61, 60}) {
      std::vector<std::uint8_t> memory(std::size_t{61} * 3 * 37 + 1, 0xEE);
      _KVImage borrowed{};
      borrowed.storage = KV_STORAGE_BORROWED;
      borrowed.pixels = memory.data();
      borrowed.width = width;
      borrowed.height = 37;
      borrowed.format = KV_FORMAT_BGR24;
      borrowed.bytesPerPixel = 3;
      borrowed.stride = width * 3;
      const KVResult expected = width == 61 ? KV_OK : KV_E_INVALIDARG;
      KVResult status = KV_E_FAIL;
      ASSERT_TRUE(KVImageDecodeDirect(&borrowed, type, bytes, &status)) << name;
      EXPECT_EQ(status, expected) << name << " into " << width << " x 37";
      _KVImage viaCodec = borrowed;
      EXPECT_EQ(KVImageDecodeWithCodec(&viaCodec, type, bytes), expected) << name;
      if (expected == KV_OK) {
        EXPECT_EQ(borrowed.pixels, memory.data()) << name;
        ExpectSameRecord(borrowed, codec, std::string(name) + " borrowed");
      }
    }
    _KVImage mapped{};
    Hold(&mapped, false, KV_STORAGE_MMF);
    const _KVImage before = mapped;
    const Bytes held = Contents(mapped);
    KVResult status = KV_OK;
    ASSERT_TRUE(KVImageDecodeDirect(&mapped, type, std::span(bytes).first(bytes.size() - 40),
                                    &status))
        << name;
    EXPECT_EQ(status, KV_E_IO) << name;
    EXPECT_EQ(std::memcmp(&mapped, &before, sizeof before), 0) << name;
    EXPECT_EQ(Contents(mapped), held) << name;
    KVImageFree(&mapped);
    KVImageFree(&codec);
  }
}

}  // namespace
