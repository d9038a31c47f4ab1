// libpng's simplified reading of a PNG file in a plain layout: what build took before
// its plain reader, and the reference that reader is held to.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/png_plain_read.h"

namespace test_png {

inline bool LibpngReads(const std::string& file, tpltool::PlainPngLayout layout, std::vector<std::uint8_t>& rows) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return false;
  png.format = layout == tpltool::PlainPngLayout::kGray  ? PNG_FORMAT_GRAY
               : layout == tpltool::PlainPngLayout::kBgr ? PNG_FORMAT_BGR
                                                         : PNG_FORMAT_BGRA;
  rows.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, rows.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

}  // namespace test_png
