// A reader for plain PNG files, such as a dump writes, at the speed of a whole-buffer
// inflate: 8-bit grey, RGB or RGBA, not interlaced, without transparency chunk, colour
// profile or a gamma other than sRGB's. Anything else is left to libpng, whose reading
// of a plain file this one matches sample for sample.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/pixel_bytes.h"

namespace tpltool {

// The samples of a pixel as the rows are wanted: grey, B G R, or B G R A.
enum class PlainPngLayout { kGray, kBgr, kBgra };

struct PlainPng {
  std::int32_t width = 0;
  std::int32_t height = 0;
  PixelBytes rows;  // width x height pixels of the layout, rows top to bottom
};

// The picture of `file` when it is a plain PNG whose colour type is the layout's (grey,
// RGB, RGBA), every chunk whole with its CRC, of at most `max_pixels` pixels; nothing
// otherwise, and libpng decides.
bool ReadPlainPng(const std::string& file, PlainPngLayout layout, std::uint64_t max_pixels, PlainPng& out);

}  // namespace tpltool
