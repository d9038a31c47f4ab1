// PNG chunk lengths against the bytes a file holds: a chunk of any kind that claims more
// than the file has left is refused on both paths, as the codec library alone refuses
// it, before libpng takes memory for the claim; chunks the file does hold but that pass
// libpng's chunk limit are dropped within that limit while the picture loads as the
// codec library loads it; and the two checksum errors the codec library passes over
// load with intact pixels on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "image/load/imgrt.h"
#include "image/load/kv_image_load_direct.h"
#include "image/load/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::Crc32;
using load_test::Gm;
using load_test::HeldImage;
using load_test::ReadBytes;
using load_test::ScratchDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (24 - 8 * i)));
}

// A whole chunk, its length and check right.
void AppendChunk(Bytes& b, const char* type, const Bytes& data) {
  Append32(b, std::uint32_t(data.size()));
  const std::size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  Append32(b, Crc32(&b[start], b.size() - start));
}

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// A 1 x 1 picture up to (not including) its image data: RGB, or a palette one with its
// palette.
Bytes PngHead(bool palette) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Append32(header, 1);
  Append32(header, 1);
  header.insert(header.end(), {8, std::uint8_t(palette ? 3 : 2), 0, 0, 0});
  AppendChunk(b, "IHDR", header);
  if (palette) AppendChunk(b, "PLTE", {10, 20, 30});
  return b;
}

Bytes PngData(bool palette) {
  return Deflate(palette ? Bytes{0, 0} : Bytes{0, 10, 20, 30});
}

// Whether the codec library itself, with none of the loader's checks, decodes the bytes.
bool CodecAloneDecodes(const Bytes& bytes) {
  raruz::imgrt::ImageInfo* info = raruz::imgrt::AllocateImageInfo("PNG");
  EXPECT_NE(info, nullptr);
  raruz::imgrt::Image* image = raruz::imgrt::BlobToImage(info, bytes.data(), bytes.size());
  raruz::imgrt::DestroyImageInfo(info);
  const bool decoded = image != nullptr;
  raruz::imgrt::DestroyImages(image);
  return decoded;
}

// Where the first image data chunk starts (its length field).
std::size_t FindImageData(const Bytes& png) {
  const std::string type = "IDAT";
  return std::size_t(std::search(png.begin(), png.end(), type.begin(), type.end()) - png.begin()) - 4;
}

struct Claim {
  const char* name;
  // The length a chunk claims, from the bytes that follow its type (data and check).
  std::uint32_t (*length)(std::uint32_t following);
};

const Claim kClaims[] = {
    {"2^30 - 1", [](std::uint32_t) { return std::uint32_t{0x3FFFFFFF}; }},
    {"2^31 - 1", [](std::uint32_t) { return std::uint32_t{0x7FFFFFFF}; }},
    {"2^32 - 1", [](std::uint32_t) { return std::uint32_t{0xFFFFFFFF}; }},
    {"one byte past the end", [](std::uint32_t following) { return following - 4 + 1; }},
};

// Every kind libpng reads, sets aside, hands to the loader or does not know, the image
// data and the end chunk among them.
const char* const kKinds[] = {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf",
                              "tIME", "hIST", "PLTE", "tRNS", "bKGD", "gAMA", "cHRM", "sRGB",
                              "sBIT", "pHYs", "oFFs", "vpAg", "caNv", "prVt", "IDAT", "IEND"};

// A tiny file whose last chunk claims far more than is left of it, before the image data
// or after it.
TEST(PngChunkLengths, EveryKindClaimingMoreThanTheFileHoldsIsRefused) {
  ScratchDir dir;  // the codec library's temporary files, if any, go there
  for (const char* kind : kKinds) {
    for (const bool afterData : {false, true}) {
      for (const bool palette : {false, true}) {
        for (const Claim& claim : kClaims) {
          Bytes bytes = PngHead(palette);
          if (afterData) AppendChunk(bytes, "IDAT", PngData(palette));
          const std::string body("keyword\0some text", 17);
          const std::string what = std::string(kind) + (afterData ? " after" : " before") +
                                   " the data" + (palette ? ", palette" : "") + ", claiming " +
                                   claim.name;
          Append32(bytes, claim.length(std::uint32_t(body.size())));
          bytes.insert(bytes.end(), kind, kind + 4);
          bytes.insert(bytes.end(), body.begin(), body.end());
          ASSERT_LT(bytes.size(), 100u);

          // The codec library alone refuses a chunk that runs past the end too, though
          // for a text chunk's huge claim it may first take the memory (2 GiB and two
          // seconds for 2^31 - 1 after a palette): the reason the loader checks the
          // lengths before it, and asks it only about the claim that costs nothing.
          if (claim.length == kClaims[3].length) {
            EXPECT_FALSE(CodecAloneDecodes(bytes)) << what;
          }
          HeldImage codec;
          EXPECT_STREQ(KVResultName(KVImageDecodeWithCodec(codec.get(), KV_FILETYPE_PNG, bytes)),
                       "KV_E_IO")
              << what;
          codec.ExpectUnchanged(what);
          HeldImage direct;
          KVResult status = KV_OK;
          ASSERT_TRUE(KVImageDecodeDirect(direct.get(), KV_FILETYPE_PNG, bytes, &status)) << what;
          EXPECT_STREQ(KVResultName(status), "KV_E_IO") << what;
          direct.ExpectUnchanged(what);
          EXPECT_LE(raruz::image_load::LastPngDecodePeak(), std::size_t{1} << 20) << what;
        }
      }
    }
  }
}

// Nothing after the end chunk is read, so a claim there is no one's business: the
// picture loads on both paths, as the codec library alone loads it.
TEST(PngChunkLengths, ClaimsAfterTheEndChunkAreNotRead) {
  ScratchDir dir;
  Bytes bytes = PngHead(false);
  AppendChunk(bytes, "IDAT", PngData(false));
  AppendChunk(bytes, "IEND", {});
  Append32(bytes, 0x3FFFFFFF);
  bytes.insert(bytes.end(), {'t', 'E', 'X', 't', 'k', 0, 'x'});
  EXPECT_TRUE(CodecAloneDecodes(bytes));
  for (const bool direct : {true, false}) {
    _KVImage image{};
    const KVResult status = direct ? KVImageDecode(&image, KV_FILETYPE_PNG, bytes)
                                   : KVImageDecodeWithCodec(&image, KV_FILETYPE_PNG, bytes);
    EXPECT_EQ(status, KV_OK) << (direct ? "loader" : "codec");
    EXPECT_EQ(image.width, 1) << (direct ? "loader" : "codec");
    KVImageFree(&image);
  }
}

// Chunks the file does hold, past libpng's limit on one chunk (8,000,000 bytes), while
// its benign errors are warnings: the picture loads as the codec library loads it, and
// libpng holds no more than the chunk read and kept, or its limit on what a compressed
// chunk inflates to.
TEST(PngChunkLengths, ChunksTheFileHoldsLoadAsTheCodecLibraryLoadsThem) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 61x37 plasma:fractal a.png"));
  const Bytes png = ReadBytes(dir.File("a.png"));
  const std::size_t data = FindImageData(png);
  const Bytes big(10'000'000, 'x');
  Bytes keyword = {'k', 0};
  Bytes text = keyword;
  text.insert(text.end(), big.begin(), big.end());
  Bytes international = {'k', 0, 0, 0, 0, 0};
  international.insert(international.end(), big.begin(), big.end());
  Bytes compressed = {'k', 0, 0};
  const Bytes bomb = Deflate(Bytes(24'000'000, 0));
  compressed.insert(compressed.end(), bomb.begin(), bomb.end());
  Bytes packed = {'k', 0, 1, 0, 0, 0};
  packed.insert(packed.end(), bomb.begin(), bomb.end());
  const struct {
    const char* kind;
    const Bytes& body;
  } chunks[] = {{"tEXt", text}, {"iTXt", international}, {"eXIf", big}, {"sPLT", text},
                {"zTXt", compressed}, {"iCCP", compressed}, {"iTXt", packed}};

  _KVImage reference{};
  ASSERT_EQ(KVImageDecodeWithCodec(&reference, KV_FILETYPE_PNG, png), KV_OK);
  const KVImagePixels expected(reference);
  for (const auto& chunk : chunks) {
    Bytes bytes(png.begin(), png.begin() + std::ptrdiff_t(data));
    AppendChunk(bytes, chunk.kind, chunk.body);
    bytes.insert(bytes.end(), png.begin() + std::ptrdiff_t(data), png.end());
    const std::string what = std::string(chunk.kind) + " of " + std::to_string(chunk.body.size());
    _KVImage codec{};
    EXPECT_EQ(KVImageDecodeWithCodec(&codec, KV_FILETYPE_PNG, bytes), KV_OK) << what;
    _KVImage direct{};
    KVResult status = KV_E_FAIL;
    ASSERT_TRUE(KVImageDecodeDirect(&direct, KV_FILETYPE_PNG, bytes, &status)) << what;
    ASSERT_EQ(status, KV_OK) << what;
    EXPECT_LE(raruz::image_load::LastPngDecodePeak(), 2 * chunk.body.size() + 8'500'000) << what;
    for (const _KVImage* image : {&codec, &direct}) {
      ASSERT_EQ(image->width, reference.width) << what;
      ASSERT_EQ(image->height, reference.height) << what;
      ASSERT_EQ(image->format, reference.format) << what;
      const KVImagePixels pixels(*image);
      EXPECT_EQ(std::memcmp(pixels.data(), expected.data(),
                            std::size_t(reference.stride) * reference.height), 0)
          << what;
    }
    KVImageFree(&codec);
    KVImageFree(&direct);
  }
  KVImageFree(&reference);
}

// A wrong header checksum and a wrong image data checksum are passed over by the codec
// library, which loads the intact pixels: so does the loader, on both paths.
TEST(PngChunkLengths, ChecksumErrorsLoadIntactPixelsAsTheCodecLibraryLoadsThem) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Gm(dir, "convert -size 29x17 plasma:fractal a.png"));
  const Bytes png = ReadBytes(dir.File("a.png"));
  const std::vector<std::uint8_t> reference = load_test::ReferenceRgba(dir, "a.png");
  const std::size_t data = FindImageData(png);
  const std::uint32_t dataLength = (png[data] << 24) | (png[data + 1] << 16) |
                                   (png[data + 2] << 8) | png[data + 3];
  for (const std::size_t check : {std::size_t{29}, data + 8 + dataLength}) {
    Bytes bytes = png;
    bytes[check] ^= 0x5A;
    const std::string what = check == 29 ? "header checksum" : "image data checksum";
    for (const bool direct : {true, false}) {
      _KVImage image{};
      const KVResult status = direct ? KVImageDecode(&image, KV_FILETYPE_PNG, bytes)
                                     : KVImageDecodeWithCodec(&image, KV_FILETYPE_PNG, bytes);
      ASSERT_EQ(status, KV_OK) << what << (direct ? " loader" : " codec");
      ASSERT_EQ(std::size_t(image.width) * image.height * 4, reference.size()) << what;
      const KVImagePixels pixels(image);
      const std::uint32_t bpp = std::uint32_t(image.bytesPerPixel);
      for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
        const std::uint8_t* p = pixels.data() + i * bpp;
        ASSERT_TRUE(p[0] == reference[4 * i + 2] && p[1] == reference[4 * i + 1] &&
                    p[2] == reference[4 * i])
            << what << (direct ? " loader" : " codec") << ", pixel " << i;
      }
      KVImageFree(&image);
    }
  }
}

}  // namespace
