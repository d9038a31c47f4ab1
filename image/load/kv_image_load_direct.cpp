// Which bytes go to a direct decoder, and how a decoded picture reaches the image
// record: the rows are decoded into new pixel memory of the record's kind, which the
// record takes over only after the whole file decoded (or copies into the buffer it
// keeps), so a failure leaves the record as it was, on every path.
#include "image/load/kv_image_load_direct.h"

#include <cstdint>
#include <cstring>

#include "image/load/kv_image_load_checks.h"
#include "image/load/kv_image_load_steps.h"
#include "image/record/kv_image_heap.h"

using raruz::image_load::CoderName;
using raruz::image_load::DirectOutcome;
using raruz::image_load::DirectPicture;
using raruz::image_load::SniffFileType;

namespace raruz::image_load {

bool AllocatePicturePixels(const _KVImage& target, DirectPicture* picture) {
  _KVImage& staged = picture->staged;
  const std::uint32_t format = picture->alpha ? KV_FORMAT_BGRA32 : KV_FORMAT_BGR24;
  std::int32_t stride = 0;
  std::int32_t size = 0;
  if (!KVImageBufferSize(static_cast<std::int32_t>(picture->width),
                         static_cast<std::int32_t>(picture->height), format,
                         target.alignRows != 0, &stride, &size) ||
      size < 1) {
    return false;
  }
  // Borrowed memory is the host's: such a record gets the picture copied in.
  staged.storage = target.storage == KV_STORAGE_MMF ? KV_STORAGE_MMF : KV_STORAGE_HEAP;
  staged.alignRows = target.alignRows;
  if (staged.storage == KV_STORAGE_MMF) {
    if (!MMFAlloc(static_cast<std::uint32_t>(size), &staged.mmfHandle)) return false;
  } else {
    // Not cleared: the decoder writes every row, and the padding is cleared below.
    staged.pixels = KVImageNewHeapPixels(static_cast<std::size_t>(size));
    if (staged.pixels == nullptr) return false;
  }
  staged.width = static_cast<std::int32_t>(picture->width);
  staged.height = static_cast<std::int32_t>(picture->height);
  staged.format = format;
  staged.bytesPerPixel = kKVBytesPerPixel[format];
  staged.stride = stride;
  picture->access.emplace(staged);
  picture->pixels = picture->access->data();
  if (picture->pixels == nullptr) return false;
  picture->stride = static_cast<std::size_t>(stride);
  const std::size_t rowBytes = std::size_t{picture->width} * picture->BytesPerPixel();
  if (picture->stride > rowBytes) {
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      std::memset(picture->Row(y) + rowBytes, 0, picture->stride - rowBytes);
    }
  }
  const std::size_t rows = picture->stride * picture->height;
  std::memset(picture->pixels + rows, 0, static_cast<std::size_t>(size) - rows);
  return true;
}

KVResult StoreDecodedImage(_KVImage* image, _KVImage* decoded) {
  // The host's memory, or a buffer of the same size and format that the record keeps
  // (as a create would keep it): the picture is copied in, the pointer stays.
  const bool keeps = decoded->width == image->width && decoded->height == image->height &&
                     decoded->format == image->format && decoded->stride == image->stride &&
                     KVImageHasPixels(image);
  if (image->storage == KV_STORAGE_BORROWED || keeps) {
    const KVResult status = KVImageCopy(image, decoded);
    KVImageFree(decoded);
    return status;
  }
  // Otherwise the new memory itself: it has the record's storage kind and alignment and
  // no locks. The owner's fields (storage, alignment, resolution) stay as they were.
  KVImageFree(image);  // releases the record's locks and its old memory
  image->width = decoded->width;
  image->height = decoded->height;
  image->bytesPerPixel = decoded->bytesPerPixel;
  image->format = decoded->format;
  image->pixels = decoded->pixels;
  image->stride = decoded->stride;
  image->mmfHandle = decoded->mmfHandle;
  const std::int16_t storage = decoded->storage;
  const std::int16_t alignRows = decoded->alignRows;
  *decoded = _KVImage{};
  decoded->storage = storage;
  decoded->alignRows = alignRows;
  return KV_OK;
}

KVResult StorePicture(_KVImage* image, DirectPicture* picture) {
  picture->access.reset();
  const KVResult status = StoreDecodedImage(image, &picture->staged);
  if (status < 0) return status;
  image->dpiX = KVResolutionToDpi(picture->xResolution, picture->units);
  image->dpiY = KVResolutionToDpi(picture->yResolution, picture->units);
  return KV_OK;
}

}  // namespace raruz::image_load

bool KVImageDecodeDirect(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes,
                         KVResult* status) {
  // The codec library's path refuses these itself, with its own codes.
  if (image == nullptr || status == nullptr || CoderName(type) == nullptr || bytes.empty()) {
    return false;
  }
  DirectPicture picture;
  DirectOutcome outcome = DirectOutcome::kDeclined;
  switch (SniffFileType(bytes)) {
    case KV_FILETYPE_JPEG:
      outcome = raruz::image_load::DecodeJpegDirect(bytes, *image, &picture, status);
      break;
    case KV_FILETYPE_PNG:
      outcome = raruz::image_load::DecodePngDirect(bytes, *image, &picture, status);
      break;
    default:
      break;
  }
  if (outcome == DirectOutcome::kDeclined) return false;
  if (outcome == DirectOutcome::kDecoded) {
    *status = raruz::image_load::StorePicture(image, &picture);
  }
  return true;
}

KVResult KVImageDecode(_KVImage* image, KVFileType type, std::span<const std::uint8_t> bytes) {
  KVResult status = KV_OK;
  if (KVImageDecodeDirect(image, type, bytes, &status)) return status;
  return KVImageDecodeWithCodec(image, type, bytes);
}
