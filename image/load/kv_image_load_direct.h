// The direct decoders of JPEG (libjpeg) and PNG (libpng): the kinds of file whose
// pixels, resolution and result codes they give exactly as the codec library does,
// decoded faster. Whatever else they meet they decline, and the codec library decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "image/load/imgrt.h"
#include "image/record/kv_image.h"

namespace raruz::image_load {

// A picture a direct decoder makes, before it reaches the image record. Its rows go
// straight into pixel memory of the record's own kind (heap or memory-mapped) and
// layout, which replaces the record's only once the whole file decoded.
struct DirectPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;  // B, G, R, A pixels; else B, G, R
  double xResolution = 0.0;
  double yResolution = 0.0;
  int units = imgrt::kUnitsUndefined;
  std::uint8_t* pixels = nullptr;  // rows top to bottom, `stride` bytes apart
  std::size_t stride = 0;

  // The new pixel memory, as a record of its own until it is handed over.
  _KVImage staged{};
  std::optional<KVImagePixels> access;

  DirectPicture() = default;
  DirectPicture(const DirectPicture&) = delete;
  DirectPicture& operator=(const DirectPicture&) = delete;
  ~DirectPicture() {
    access.reset();
    KVImageFree(&staged);
  }
  std::uint32_t BytesPerPixel() const { return alpha ? 4 : 3; }
  std::uint8_t* Row(std::uint32_t y) const { return pixels + stride * y; }
};

enum class DirectOutcome {
  kDecoded,   // the picture holds the pixels
  kFailed,    // the bytes do not decode; the status says why
  kDeclined,  // not a kind of file this decoder gives exactly; nothing was decided
};

// Each decoder reads only `bytes`; `target` is the record the picture is for, whose
// storage kind and row alignment the new pixel memory takes. On kFailed `*status`
// receives the code the codec library's path gives.
DirectOutcome DecodeJpegDirect(std::span<const std::uint8_t> bytes, const _KVImage& target,
                               DirectPicture* picture, KVResult* status);
DirectOutcome DecodePngDirect(std::span<const std::uint8_t> bytes, const _KVImage& target,
                              DirectPicture* picture, KVResult* status);

// Pixel memory like `target`'s for a picture of the size and alpha already set, its row
// padding and spare bytes zero as a created record's are: false when there is none.
bool AllocatePicturePixels(const _KVImage& target, DirectPicture* picture);

}  // namespace raruz::image_load
