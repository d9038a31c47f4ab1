// KVRgbeDecode: the bytes of an RGBE picture into a float RGB image, through the memory
// stream, the header parser and the pixel readers.
#include <cerrno>
#include <new>

#include "image/rgbe/rgbe.h"
#include "image/rgbe/rgbe_steps.h"

KVResult KVRgbeDecode(_KVImage* image, std::int32_t fileType, const std::uint8_t* data,
                      std::uint32_t size) {
  if (fileType != KV_FILETYPE_HDR || !data || !image) return KV_E_INVALIDARG;
  try {
    KV::imemorystream stream(reinterpret_cast<const char*>(data), size);
    KVRgbeHeader header{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (KVRgbeParseHeader(stream, &header, &width, &height) < 0) return KV_E_IO;

    std::int32_t stride = 0;
    std::int32_t bytes = 0;
    if (width < 1 || height < 1 ||
        !KVImageBufferSize(width, height, KV_FORMAT_RGBF, image->alignRows != 0, &stride, &bytes)) {
      return KV_E_OUTOFMEMORY;  // no image of that size can be made
    }
    // A header alone must not make us allocate a picture that the data cannot fill.
    if (static_cast<std::int64_t>(stream.rdbuf()->unread().size()) <
        KVRgbeMinimumDataSize(width, height)) {
      KVRgbeReportReadError(ENODATA);
      return KV_E_IO;
    }
    if (KVImageCreate(image, width, height, KV_FORMAT_RGBF, &KVColorZero) < 0) {
      return KV_E_OUTOFMEMORY;
    }
    // Create leaves a float image with stride width x 12, so the rows are contiguous.
    const KVImagePixels pixels(*image);
    if (!pixels.data()) return KV_E_OUTOFMEMORY;
    if (KVRgbeReadScanlines(stream, reinterpret_cast<float*>(pixels.data()), width, height) < 0) {
      return KV_E_IO;
    }
    return KV_OK;
  } catch (const std::bad_alloc&) {
    return KV_E_OUTOFMEMORY;  // the stream's copy of the data, or a report line
  }
}
