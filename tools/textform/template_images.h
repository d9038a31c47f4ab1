// The images of a template as the text form keeps them: packed pixels in the library's
// pixel format, written beside the JSON as PNG when PNG holds them exactly, else as the
// raw pixel bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

#include "pictures/pixel_bytes.h"

namespace tpltool {

// Rows top to bottom, no padding: width * height * bytes per pixel bytes.
struct PixelImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
  PixelBytes bytes;
  bool operator==(const PixelImage&) const = default;
};

// The largest picture build reads: 2^26 pixels (a picture of no rows or columns may be
// as wide or high as the library's record holds).
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// While one lives, the library's image loader refuses a picture of more than the pixels
// build reads from its header, before it takes any pixel memory (it never takes more
// than the library's own limit either); the limit before comes back at the end.
class BuildPixelLimit {
 public:
  BuildPixelLimit();
  ~BuildPixelLimit();
  BuildPixelLimit(const BuildPixelLimit&) = delete;
  BuildPixelLimit& operator=(const BuildPixelLimit&) = delete;

 private:
  std::uint32_t before_;
};

// Why build could not take a picture the library's loader refused with `r` under a
// BuildPixelLimit: too large for build, or not an image the loader reads.
std::string BuildDecodeFailure(KVResult r);

// The format's name in the JSON ("BGRA32", "BGR24", "RGB565", "16_3", "16_4", "GRAY8",
// "RGBF"), and back; nothing for an unknown name.
const char* FormatJsonName(std::uint32_t format);
std::optional<std::uint32_t> FormatFromJsonName(const std::string& name);

// The pixels of a library image, packed; nothing when it has no pixel memory.
std::optional<PixelImage> PixelsOf(const _KVImage& image);
// A heap image of the library holding the pixels; false when it cannot be created.
bool ToLibraryImage(const PixelImage& pixels, _KVImage* image);
// A record of the library's over the pixels themselves (borrowed: the library never
// frees them), for a writer that only reads them; the pixels must outlive it.
_KVImage BorrowedImage(const PixelImage& pixels);
// A raw image entry of a package (width, height, format, pixels); nothing when the
// payload is not a whole one.
std::optional<PixelImage> FromRawEntry(const std::vector<std::uint8_t>& payload);

// PNG holds BGRA32, BGR24 and GRAY8 pictures of at least one pixel exactly.
bool PngHoldsExactly(const PixelImage& image);
// The picture as PNG bytes; formats PNG does not hold go through 8-bit RGBA (lossy).
std::string EncodePng(const PixelImage& image);
// A PNG file's picture in `format`; false with `why` when it is not a PNG, is larger
// than the limits, or holds what the format cannot (alpha for BGR24, colour for GRAY8).
// A plain file of the format's own colour type is decoded straight into the picture's
// memory; any other through libpng.
bool DecodePng(const std::string& bytes, std::uint32_t format, PixelImage& out, std::string& why);

}  // namespace tpltool
