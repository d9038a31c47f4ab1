// tools/pictures: RGBA pictures, drawing on them, PNG and animated GIF output. May use
// the installed API and tools/text and tools/files, never the library's internals.
//
// A plain 8-bit RGBA picture the tool draws on and writes as PNG, and the conversion of
// a library image into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

namespace tpltool {

struct Rgba {
  std::uint8_t r, g, b, a;
};
static_assert(sizeof(Rgba) == 4, "rows of Rgba are handed to libpng as RGBA bytes");

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom
  bool alpha = true;         // false: every pixel is opaque, and the PNG is written as RGB

  RgbaImage() = default;
  RgbaImage(int w, int h, Rgba fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Whether ToRgba can convert the format (the two 16-bit formats are not interpreted).
bool CanShow(std::uint32_t format);

// The image's pixels as RGBA: float channels clamped to 0..1 into 8 bits, BGR and grey
// made opaque (and marked as without alpha). `what` names the image in the error for a format the tool cannot show.
RgbaImage ToRgba(const _KVImage& image, const std::string& what);

// How the PNG writer trades size for speed: a zlib level and libpng's row filters.
struct PngSettings {
  int zlib_level;
  int filters;  // PNG_FILTER_* bits
  bool opaque_as_rgb;  // a picture without alpha written without an alpha channel
  // A large picture (written in pieces) deflated with zlib's Z_RLE: matches with the
  // byte before only. A small one is not: its pixel patterns want real matches, and
  // take no time.
  bool runs_only = false;
};
// The tool's choice: zlib level 4 (the fastest with lazy matching, which flat areas
// need) and the "up" filter alone: about 5x faster than libpng's defaults, no larger.
extern const PngSettings kToolPngSettings;
// libpng's own defaults, which the tool used before (kept to measure against).
extern const PngSettings kLibpngDefaultSettings;

// Encodes the picture as an 8-bit PNG (RGB for a picture without alpha when the
// settings say so, else RGBA) into
// `out`; false with `why` set when libpng or the stream fails.
bool EncodePng(std::FILE* out, const RgbaImage& image, const PngSettings& settings, std::string& why);

// 8-bit rows for the PNG encoder: `channels` samples a pixel in memory (4: RGBA, 3: RGB,
// 1: grey), rows `stride` bytes apart; with `drop_alpha` 4-sample pixels are written as
// RGB; with `bgr` the colour samples lie in memory as B G R (the library's order).
struct PngRows {
  const std::uint8_t* first;
  std::size_t stride;
  int width;
  int height;
  int channels;
  bool drop_alpha;
  bool bgr = false;
};

// Appends the rows as an 8-bit PNG to `png`; false with `why` set when libpng fails.
bool EncodePngRows(const PngRows& rows, const PngSettings& settings, std::string& png, std::string& why);

// Writes the picture as a PNG through an atomic save; a file error when that fails.
void WritePng(const std::string& path, const RgbaImage& image);

// The name of a file type the image loader reports ("PNG", "Radiance HDR").
const char* FileTypeName(std::int32_t file_type);

// The library's name of a pixel format ("BGRA", "BGR", "RGB565", "gray", "RGB float").
const char* FormatName(std::uint32_t format);

}  // namespace tpltool
