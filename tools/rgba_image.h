// A plain 8-bit RGBA picture the tool draws on and writes as PNG, and the conversion of
// a library image into one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

namespace tpltool {

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom

  RgbaImage() = default;
  RgbaImage(int w, int h, Rgba fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The image's pixels as RGBA: float channels clamped to 0..1 into 8 bits, BGR and grey
// made opaque. `what` names the image in the error for a format the tool cannot show.
RgbaImage ToRgba(const _KVImage& image, const std::string& what);

// Writes the picture as an 8-bit RGBA PNG; a file error when that fails.
void WritePng(const std::string& path, const RgbaImage& image);

// The library's name of a pixel format ("BGRA", "BGR", "RGB565", "gray", "RGB float").
const char* FormatName(std::uint32_t format);

}  // namespace tpltool
