// Image helpers shared by the fault loops: an image record freed with its owner, the
// record's visible state as bytes (size, format, stride and every pixel), and small
// image files made by the library's neighbours (a BMP byte by byte, PNG and JPEG by the
// codec library's command-line tool, an RGBE picture byte by byte).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comic/comic_files_fixtures.h"
#include "image/record/kv_image.h"
#include "image/rgbe/rgbe_fixtures.h"
#include "scratch.h"

namespace raruz::test {

struct Image {
  Image() { std::memset(&r, 0, sizeof r); }
  explicit Image(std::int16_t storage) : Image() { r.storage = storage; }
  ~Image() { KVImageFree(&r); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  _KVImage r;
};

// Width, height, format, stride and the pixel rows as one byte string; reading every
// byte also shows (under the sanitizers) that the buffer is as large as the record says.
inline FileBytes ImageState(const _KVImage& image) {
  FileBytes out(16);
  std::memcpy(out.data(), &image.width, 4);
  std::memcpy(out.data() + 4, &image.height, 4);
  std::memcpy(out.data() + 8, &image.format, 4);
  std::memcpy(out.data() + 12, &image.stride, 4);
  if (!KVImageHasPixels(&image) || image.width <= 0 || image.height <= 0) return out;
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return out;
  const std::size_t row = static_cast<std::size_t>(image.width) * image.bytesPerPixel;
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = pixels.row(image, y);
    out.insert(out.end(), p, p + row);
  }
  return out;
}

// An image of w x h in `format` whose bytes count up from `seed`.
inline void FillImage(_KVImage& image, std::int32_t w, std::int32_t h, std::uint32_t format,
                      int seed) {
  ASSERT_EQ(KVImageCreate(&image, w, h, format, &KVColorZero), KV_OK);
  const KVImagePixels pixels(image);
  ASSERT_NE(pixels.data(), nullptr);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* p = pixels.row(image, y);
    for (std::int32_t x = 0; x < w * image.bytesPerPixel; ++x) {
      p[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed) % 251);
    }
  }
}

// Float pixels need finite values: components (x + y + 1) / 8.
inline void FillFloatImage(_KVImage& image, std::int32_t w, std::int32_t h) {
  ASSERT_EQ(KVImageCreate(&image, w, h, KV_FORMAT_RGBF, &KVColorZero), KV_OK);
  const KVImagePixels pixels(image);
  for (std::int32_t y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<float*>(pixels.row(image, y));
    for (std::int32_t k = 0; k < w * 3; ++k) p[k] = static_cast<float>(k / 3 + y + 1) / 8.0f;
  }
}

inline FileBytes BmpFile(std::int32_t w, std::int32_t h) { return comic_files_test::Bmp24(w, h).data; }

// A 12 x 4 RGBE picture in run-length scanlines.
inline FileBytes RgbeFile() {
  using namespace rgbe_test;
  return Picture(Header(12, 4), {Repeat(UniformScanline(12, 128, 64, 32, 129), 4)});
}

// Converts the file `from` in `folder` to `to` with the codec library's tool.
inline void Convert(const std::string& folder, const std::string& from, const std::string& to) {
  const std::string command = "cd '" + folder + "' && gm convert " + from + " " + to;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Silences the RGBE decoder's report lines while it lives.
class QuietRgbe {
 public:
  QuietRgbe() { KVRgbeSetReportSink(nullptr, nullptr); }
  ~QuietRgbe() { KVRgbeReportToStderr(); }
  QuietRgbe(const QuietRgbe&) = delete;
  QuietRgbe& operator=(const QuietRgbe&) = delete;
};

}  // namespace raruz::test
