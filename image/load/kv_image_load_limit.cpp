// The pixel limit of loaded pictures: one number for the whole process, held by the
// codec adapter, which applies it to the codec library's resource limits as well.
#include "image/load/imgrt.h"
#include "image/load/kv_image_load.h"

static_assert(KV_PIXEL_LIMIT_DEFAULT == raruz::imgrt::kDefaultPixelLimit);

std::uint32_t KVImageSetPixelLimit(std::uint32_t pixels) {
  const std::uint32_t before = raruz::imgrt::PixelLimit();
  raruz::imgrt::SetPixelLimit(pixels);
  return before;
}

std::uint32_t KVImageGetPixelLimit() { return raruz::imgrt::PixelLimit(); }
