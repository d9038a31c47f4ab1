// Packed pixels from and to library images, package entries and PNG (libpng's
// simplified interface, which copies 8-bit samples unchanged).
#include "textform/template_images.h"

#include <png.h>

#include <cstring>
#include <utility>

#include "inspect/loaded_files.h"
#include "pictures/png_plain_read.h"
#include "pictures/rgba_image.h"

namespace tpltool {
namespace {

constexpr const char* kFormatNames[kKVFormatCount] = {"BGRA32", "BGR24", "RGB565", "16_3",
                                                       "16_4",   "GRAY8", "RGBF"};

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::size_t PackedSize(std::int32_t w, std::int32_t h, std::uint32_t format) {
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
         static_cast<std::size_t>(kKVBytesPerPixel[format]);
}

}  // namespace

const char* FormatJsonName(std::uint32_t format) {
  return format < kKVFormatCount ? kFormatNames[format] : "unknown";
}

std::optional<std::uint32_t> FormatFromJsonName(const std::string& name) {
  for (std::uint32_t f = 0; f < kKVFormatCount; ++f)
    if (name == kFormatNames[f]) return f;
  return std::nullopt;
}

std::optional<PixelImage> PixelsOf(const _KVImage& image) {
  if (!KVImageHasPixels(&image) || image.format >= kKVFormatCount || image.width < 0 ||
      image.height < 0)
    return std::nullopt;
  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  out.format = image.format;
  out.bytes.resize(PackedSize(image.width, image.height, image.format));
  if (out.bytes.empty()) return out;
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(image.width) * kKVBytesPerPixel[image.format];
  for (std::int32_t y = 0; y < image.height; ++y)
    std::memcpy(out.bytes.data() + row * static_cast<std::size_t>(y), pixels.row(image, y), row);
  return out;
}

bool ToLibraryImage(const PixelImage& pixels, _KVImage* image) {
  if (KVImageCreate(image, pixels.width, pixels.height, pixels.format, &KVColorZero) < 0 ||
      !KVImageHasPixels(image))
    return false;
  if (pixels.bytes.empty()) return true;
  const KVImagePixels locked(*image);
  if (locked.data() == nullptr) return false;
  const std::size_t row = static_cast<std::size_t>(pixels.width) * kKVBytesPerPixel[pixels.format];
  for (std::int32_t y = 0; y < pixels.height; ++y)
    std::memcpy(locked.row(*image, y), pixels.bytes.data() + row * static_cast<std::size_t>(y), row);
  return true;
}

_KVImage BorrowedImage(const PixelImage& pixels) {
  _KVImage image{};
  image.width = pixels.width;
  image.height = pixels.height;
  image.format = pixels.format;
  image.bytesPerPixel = kKVBytesPerPixel[pixels.format];
  image.stride = pixels.width * image.bytesPerPixel;
  image.storage = KV_STORAGE_BORROWED;
  image.pixels = const_cast<std::uint8_t*>(pixels.bytes.data());
  return image;
}

std::optional<PixelImage> FromRawEntry(const std::vector<std::uint8_t>& payload) {
  if (payload.size() < 12) return std::nullopt;
  PixelImage out;
  out.width = static_cast<std::int32_t>(U32(payload.data()));
  out.height = static_cast<std::int32_t>(U32(payload.data() + 4));
  out.format = U32(payload.data() + 8);
  if (out.width < 0 || out.height < 0 || out.format >= kKVFormatCount) return std::nullopt;
  const std::uint64_t need = std::uint64_t(out.width) * std::uint64_t(out.height) *
                             std::uint64_t(kKVBytesPerPixel[out.format]);
  if (need != payload.size() - 12) return std::nullopt;
  out.bytes.assign(payload.begin() + 12, payload.end());
  return out;
}

bool PngHoldsExactly(const PixelImage& image) {
  return image.width > 0 && image.height > 0 &&
         (image.format == KV_FORMAT_BGRA32 || image.format == KV_FORMAT_BGR24 ||
          image.format == KV_FORMAT_GRAY8);
}

namespace {

// 8-bit rows of `channels` samples (RGBA, RGB or grey) as PNG: zlib's fastest level,
// the "up" filter, a large picture with runs only; a dump is written far more often
// than it is stored. Runs are faster than level 1's matching, and on photographs and
// flat artwork no larger; a pattern of whole pixels (a gradient across the rows) they
// do not catch.
const PngSettings kDumpPngSettings{1, PNG_FILTER_UP, false, true};

std::string WritePngRows(const std::uint8_t* rows, std::int32_t width, std::int32_t height, int channels,
                         bool bgr = false) {
  const PngRows png{rows, static_cast<std::size_t>(width) * static_cast<std::size_t>(channels), width, height,
                    channels, false, bgr};
  std::string out, why;
  return EncodePngRows(png, kDumpPngSettings, out, why) ? out : std::string();
}

}  // namespace

BuildPixelLimit::BuildPixelLimit() : before_(KVImageGetPixelLimit()) {
  constexpr auto most = static_cast<std::uint32_t>(kMaxImagePixels);
  KVImageSetPixelLimit(before_ == 0 || before_ > most ? most : before_);
}

BuildPixelLimit::~BuildPixelLimit() { KVImageSetPixelLimit(before_); }

std::string BuildDecodeFailure(KVResult r) {
  if (r == KV_E_OUTOFMEMORY)
    return "is larger than the 2^26 pixels build reads (the pixel limit, checked on its header), or memory ran out";
  return DecodeFailure(r);
}

std::string EncodePng(const PixelImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  // The encoder takes B G R (A) samples in their order: no copy of the picture.
  if (image.format == KV_FORMAT_BGRA32 || image.format == KV_FORMAT_BGR24)
    return WritePngRows(image.bytes.data(), image.width, image.height, image.format == KV_FORMAT_BGRA32 ? 4 : 3,
                        true);
  if (image.format == KV_FORMAT_GRAY8) return WritePngRows(image.bytes.data(), image.width, image.height, 1);
  // Shown, not kept: the document's format says what the pixels were.
  const _KVImage view = BorrowedImage(image);
  const RgbaImage rgba = image.format == KV_FORMAT_16_3 || image.format == KV_FORMAT_16_4
                             ? RgbaImage(image.width, image.height, Rgba{0, 0, 0, 255})
                             : ToRgba(view, "image");
  return WritePngRows(reinterpret_cast<const std::uint8_t*>(rgba.pixels.data()), image.width, image.height, 4);
}

namespace {

// The plain PNG layout of a format that PNG holds exactly.
std::optional<PlainPngLayout> PlainLayoutOf(std::uint32_t format) {
  if (format == KV_FORMAT_BGRA32) return PlainPngLayout::kBgra;
  if (format == KV_FORMAT_BGR24) return PlainPngLayout::kBgr;
  if (format == KV_FORMAT_GRAY8) return PlainPngLayout::kGray;
  return std::nullopt;
}

}  // namespace

bool DecodePng(const std::string& bytes, std::uint32_t format, PixelImage& out, std::string& why) {
  // A grey, RGB or RGBA file read as its own format holds its samples as they are: no
  // alpha or colour to check.
  if (const auto layout = PlainLayoutOf(format)) {
    PlainPng plain;
    if (ReadPlainPng(bytes, *layout, static_cast<std::uint64_t>(kMaxImagePixels), plain)) {
      out.width = plain.width;
      out.height = plain.height;
      out.format = format;
      out.bytes = std::move(plain.rows);
      return true;
    }
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    why = std::string("is not a PNG file libpng reads (") + png.message + ")";
    png_image_free(&png);
    return false;
  }
  if (std::int64_t{png.width} * png.height > kMaxImagePixels) {
    why = "is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
          " pixels, more than the 2^26 build reads";
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_BGRA;
  PixelBytes bgra(std::size_t{png.width} * png.height * 4);
  if (!png_image_finish_read(&png, nullptr, bgra.data(), 0, nullptr)) {
    why = std::string("does not decode (") + png.message + ")";
    png_image_free(&png);
    return false;
  }
  out.width = static_cast<std::int32_t>(png.width);
  out.height = static_cast<std::int32_t>(png.height);
  out.format = format;
  out.bytes.clear();
  const std::size_t pixels = bgra.size() / 4;
  if (format == KV_FORMAT_BGRA32) {
    out.bytes = std::move(bgra);
    return true;
  }
  if (format != KV_FORMAT_BGR24 && format != KV_FORMAT_GRAY8) {
    why = std::string("is a PNG, which cannot hold the format ") + FormatJsonName(format) +
          " (its pixels go in a .raw file)";
    return false;
  }
  // The samples decide, not the PNG's colour type: an editor may save grey as RGB.
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &bgra[i * 4];
    if (p[3] != 255) {
      why = std::string("has a pixel that is not opaque, and the format ") + FormatJsonName(format) +
            " holds no alpha";
      return false;
    }
    if (format == KV_FORMAT_GRAY8 && (p[0] != p[1] || p[1] != p[2])) {
      why = "has a coloured pixel, and the format GRAY8 holds grey only";
      return false;
    }
  }
  const int bpp = format == KV_FORMAT_BGR24 ? 3 : 1;
  out.bytes.resize(pixels * bpp);
  for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&out.bytes[i * bpp], &bgra[i * 4], bpp);
  return true;
}

}  // namespace tpltool
