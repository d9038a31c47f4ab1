// The images of a template as the text form keeps them: packed pixels in the library's
// pixel format, written beside the JSON as PNG when PNG holds them exactly, else as the
// raw pixel bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

namespace tpltool {

// Rows top to bottom, no padding: width * height * bytes per pixel bytes.
struct PixelImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const PixelImage&) const = default;
};

// The largest picture build reads: 2^26 pixels (a picture of no rows or columns may be
// as wide or high as the library's record holds).
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// The format's name in the JSON ("BGRA32", "BGR24", "RGB565", "16_3", "16_4", "GRAY8",
// "RGBF"), and back; nothing for an unknown name.
const char* FormatJsonName(std::uint32_t format);
std::optional<std::uint32_t> FormatFromJsonName(const std::string& name);

// The pixels of a library image, packed; nothing when it has no pixel memory.
std::optional<PixelImage> PixelsOf(const _KVImage& image);
// A heap image of the library holding the pixels; false when it cannot be created.
bool ToLibraryImage(const PixelImage& pixels, _KVImage* image);
// A raw image entry of a package (width, height, format, pixels); nothing when the
// payload is not a whole one.
std::optional<PixelImage> FromRawEntry(const std::vector<std::uint8_t>& payload);

// PNG holds BGRA32, BGR24 and GRAY8 pictures of at least one pixel exactly.
bool PngHoldsExactly(const PixelImage& image);
// The picture as PNG bytes; formats PNG does not hold go through 8-bit RGBA (lossy).
std::string EncodePng(const PixelImage& image);
// A PNG file's picture in `format`; false with `why` when it is not a PNG, is larger
// than the limits, or holds what the format cannot (alpha for BGR24, colour for GRAY8).
bool DecodePng(const std::string& bytes, std::uint32_t format, PixelImage& out, std::string& why);

}  // namespace tpltool
