// Fuzz target: the bytes of an RGBE file from outside. Whatever they say, the decoder
// reads nothing past them, writes nothing past the picture, and what it reports as
// decoded is a whole picture of finite, non-negative values; the sanitizers judge the rest.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/rgbe/rgbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (KVRgbeSetReportSink(nullptr, nullptr), true);
  (void)silenced;
  // A record that already holds an image, so reuse and reallocation both get exercised.
  _KVImage image{};
  KVImageCreate(&image, 8, 2, KV_FORMAT_RGBF, &KVColorZero);
  static const std::uint8_t kNothing = 0;
  const KVResult r = KVRgbeDecode(&image, KV_FILETYPE_HDR, size ? data : &kNothing,
                                  static_cast<std::uint32_t>(size));
  if (r == KV_OK) {
    if (image.format != KV_FORMAT_RGBF || image.width < 1 || image.height < 1) std::abort();
    const KVImagePixels px(image);
    const auto* f = reinterpret_cast<const float*>(px.data());
    const std::size_t n = std::size_t(image.width) * std::size_t(image.height) * 3;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(f[i]) || f[i] < 0.0f) std::abort();
    }
  }
  KVImageFree(&image);
  return 0;
}
