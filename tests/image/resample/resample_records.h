// Image records for the resampler's tests: one freed when it goes out of scope, with the
// storage kind and row layout chosen, and its pixels as packed rows.
#pragma once

#include <cstdint>
#include <vector>

#include "image/record/kv_image.h"

namespace raruz::testing {

struct ImageRecord {
  _KVImage r{};
  explicit ImageRecord(std::int16_t storage = KV_STORAGE_HEAP, std::int16_t alignRows = 0) {
    r.storage = storage;
    r.alignRows = alignRows;
  }
  ~ImageRecord() { KVImageFree(&r); }
  ImageRecord(const ImageRecord&) = delete;
  ImageRecord& operator=(const ImageRecord&) = delete;
};

// The pixel bytes of every row, without the rows' padding.
inline std::vector<std::uint8_t> PackedPixels(const _KVImage& image) {
  const KVImagePixels px(image);
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = px.row(image, y);
    out.insert(out.end(), row, row + std::size_t(image.width) * image.bytesPerPixel);
  }
  return out;
}

}  // namespace raruz::testing
