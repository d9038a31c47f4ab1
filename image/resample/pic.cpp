// Pictures over the caller's pixel buffers.
#include "image/resample/pic.h"

namespace raruz::image {

// Copies no pixels: the picture keeps the caller's pointer, so the buffer must outlive it.
bool MakePicture(void* pixels, std::int32_t width, std::int32_t height, int bytesPerPixel,
                 Picture* out) {
  // On this path `out` is left unwritten.
  if (bytesPerPixel != 3 && bytesPerPixel != 12) return false;
  *out = Picture{bytesPerPixel == 3 ? PictureKind::kBytes : PictureKind::kFloats, pixels, width,
                 height};
  return true;
}

}  // namespace raruz::image
