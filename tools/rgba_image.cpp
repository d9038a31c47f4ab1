// Library images to RGBA, and RGBA to PNG through libpng.
#include "rgba_image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tool_error.h"

namespace tpltool {
namespace {

// Converts a library image to 8-bit RGBA and writes such a picture as PNG. ToRgba turns down the
// formats it cannot show, then hands PixelAt the address of each pixel in a row; PixelAt reorders
// or widens the channels by format, using FloatTo8 for float data. WritePng takes an RgbaImage,
// whose rows lie packed one after another. Both report failure through FileError, with the name or
// path the caller gave.
std::uint8_t FloatTo8(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

Rgba PixelAt(const std::uint8_t* p, std::uint32_t format) {
  switch (format) {
    case KV_FORMAT_BGRA32: return {p[2], p[1], p[0], p[3]};
    case KV_FORMAT_BGR24: return {p[2], p[1], p[0], 255};
    case KV_FORMAT_RGB565: {
      const unsigned v = p[0] | (p[1] << 8);
      // Scales to 0..255 with rounding to nearest, so both ends are exact: for 5 bits, 16 gives
      // (16 * 255 + 15) / 31 = 132, and 31 gives 255.
      const auto expand = [](unsigned c, int bits) {
        return static_cast<std::uint8_t>((c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
      };
      return {expand(v >> 11, 5), expand((v >> 5) & 0x3F, 6), expand(v & 0x1F, 5), 255};
    }
    case KV_FORMAT_GRAY8: return {p[0], p[0], p[0], 255};
    default: {
      float f[3];
      // Copied rather than cast, since p need not be aligned for a float.
      std::memcpy(f, p, sizeof f);
      return {FloatTo8(f[0]), FloatTo8(f[1]), FloatTo8(f[2]), 255};
    }
  }
}

}  // namespace

const char* FormatName(std::uint32_t format) {
  switch (format) {
    case KV_FORMAT_BGRA32: return "BGRA";
    case KV_FORMAT_BGR24: return "BGR";
    case KV_FORMAT_RGB565: return "RGB565";
    case KV_FORMAT_16_3: return "16-bit (format 3)";
    case KV_FORMAT_16_4: return "16-bit (format 4)";
    case KV_FORMAT_GRAY8: return "gray";
    case KV_FORMAT_RGBF: return "RGB float";
    default: return "unknown";
  }
}

RgbaImage ToRgba(const _KVImage& image, const std::string& what) {
  // Has to come first: the format indexes kKVBytesPerPixel below, and PixelAt reads any format it
  // has no case for as three floats.
  if (image.format == KV_FORMAT_16_3 || image.format == KV_FORMAT_16_4 ||
      image.format >= kKVFormatCount)
    FileError(what, std::string("pixel format ") + FormatName(image.format) + " cannot be shown");
  // A negative size counts as 0, and an empty picture is returned before the pixels are asked for.
  RgbaImage out(std::max(image.width, 0), std::max(image.height, 0), Rgba{0, 0, 0, 0});
  if (out.width == 0 || out.height == 0) return out;
  const KVImagePixels pixels(image);
  if (!pixels.data()) FileError(what, "the image has no pixels");
  const int bpp = kKVBytesPerPixel[image.format];
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* row = pixels.row(image, y);
    for (int x = 0; x < out.width; ++x) out.at(x, y) = PixelAt(row + x * bpp, image.format);
  }
  return out;
}

void WritePng(const std::string& path, const RgbaImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // Cleared so that an older error is not reported as the reason; if it is still 0 after a
  // failure, libpng's own message is used.
  errno = 0;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    const std::string reason = errno ? std::strerror(errno) : png.message;
    png_image_free(&png);
    FileError(path, "cannot write the PNG file: " + reason);
  }
}

}  // namespace tpltool
