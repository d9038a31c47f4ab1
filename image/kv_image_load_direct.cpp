// Which bytes go to a direct decoder, and how its picture reaches the image record:
// re-created, given its resolution and filled only after the whole file decoded, so a
// failure leaves the record as it was, as on the codec library's path.
#include "image/kv_image_load_direct.h"

#include <cstring>
#include <limits>
#include <new>

#include "image/kv_image_load_checks.h"
#include "image/kv_image_load_steps.h"

using raruz::image_load::CoderName;
using raruz::image_load::DirectOutcome;
using raruz::image_load::DirectPicture;
using raruz::image_load::SniffFileType;

namespace raruz::image_load {

bool AllocatePicturePixels(DirectPicture* picture) {
  const std::uint64_t size =
      std::uint64_t{picture->width} * picture->height * picture->BytesPerPixel();
  if (size > std::numeric_limits<std::size_t>::max()) return false;
  picture->pixels.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  return picture->pixels != nullptr;
}

}  // namespace raruz::image_load

namespace {

KVResult StorePicture(_KVImage* image, const DirectPicture& picture) {
  const std::uint32_t format = picture.alpha ? KV_FORMAT_BGRA32 : KV_FORMAT_BGR24;
  const KVResult status = KVImageCreate(image, static_cast<std::int32_t>(picture.width),
                                        static_cast<std::int32_t>(picture.height), format,
                                        &KVColorZero);
  if (status < 0) return status;
  image->dpiX = KVResolutionToDpi(picture.xResolution, picture.units);
  image->dpiY = KVResolutionToDpi(picture.yResolution, picture.units);
  const KVImagePixels pixels(*image);
  if (pixels.data() == nullptr) return KV_E_IO;  // as a failed pixel export
  const std::size_t rowBytes = std::size_t{picture.width} * picture.BytesPerPixel();
  if (static_cast<std::size_t>(image->stride) == rowBytes) {
    std::memcpy(pixels.data(), picture.pixels.get(), rowBytes * picture.height);
    return KV_OK;
  }
  for (std::int32_t y = 0; y < image->height; ++y) {
    std::memcpy(pixels.row(*image, y), picture.pixels.get() + rowBytes * static_cast<std::size_t>(y),
                rowBytes);
  }
  return KV_OK;
}

}  // namespace

bool KVImageDecodeDirect(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes,
                         KVResult* status) {
  // The codec library's path refuses these itself, with its own codes.
  if (image == nullptr || status == nullptr || CoderName(type) == nullptr || bytes.empty()) {
    return false;
  }
  DirectPicture picture;
  DirectOutcome outcome = DirectOutcome::kDeclined;
  const bool alignRows = image->alignRows != 0;
  switch (SniffFileType(bytes)) {
    case KV_FILETYPE_JPEG:
      outcome = raruz::image_load::DecodeJpegDirect(bytes, alignRows, &picture, status);
      break;
    case KV_FILETYPE_PNG:
      outcome = raruz::image_load::DecodePngDirect(bytes, alignRows, &picture, status);
      break;
    default:
      break;
  }
  if (outcome == DirectOutcome::kDeclined) return false;
  if (outcome == DirectOutcome::kDecoded) *status = StorePicture(image, picture);
  return true;
}

KVResult KVImageDecode(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes) {
  KVResult status = KV_OK;
  if (KVImageDecodeDirect(image, type, bytes, &status)) return status;
  return KVImageDecodeWithCodec(image, type, bytes);
}
