// The direct decoders of JPEG (libjpeg) and PNG (libpng): the kinds of file whose
// pixels, resolution and result codes they give exactly as the codec library does,
// decoded faster. Whatever else they meet they decline, and the codec library decodes it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/imgrt.h"
#include "image/kv_image.h"

namespace raruz::image_load {

// A picture a direct decoder made, before it reaches the image record.
struct DirectPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;  // B, G, R, A pixels; else B, G, R
  double xResolution = 0.0;
  double yResolution = 0.0;
  int units = imgrt::kUnitsUndefined;
  std::unique_ptr<std::uint8_t[]> pixels;  // rows top to bottom, no padding

  std::uint32_t BytesPerPixel() const { return alpha ? 4 : 3; }
};

enum class DirectOutcome {
  kDecoded,   // the picture holds the pixels
  kFailed,    // the bytes do not decode; the status says why
  kDeclined,  // not a kind of file this decoder gives exactly; nothing was decided
};

// Each decoder reads only `bytes`; `alignRows` is the target record's, for the size
// check. On kFailed `*status` receives the code the codec library's path gives.
DirectOutcome DecodeJpegDirect(std::span<const std::uint8_t> bytes, bool alignRows,
                               DirectPicture* picture, KVResult* status);
DirectOutcome DecodePngDirect(std::span<const std::uint8_t> bytes, bool alignRows,
                              DirectPicture* picture, KVResult* status);

// Pixel memory for a picture of the size already set: false when there is none.
bool AllocatePicturePixels(DirectPicture* picture);

}  // namespace raruz::image_load
