// KVImageResize over the filtered zoom and the codec library's zoom.
#include "image/resample/kv_image_resize.h"

#include "image/load/imgrt.h"
#include "image/resample/zoom.h"

namespace {

// A record of our own, freed when it goes out of scope.
struct TempImage {
  _KVImage image{};
  TempImage() = default;
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;
  ~TempImage() { KVImageFree(&image); }
};

bool RowsAreContiguous(const _KVImage& image) {
  return static_cast<std::int64_t>(image.stride) ==
         static_cast<std::int64_t>(image.width) * image.bytesPerPixel;
}

KVResult ZoomInto(const _KVImage& source, _KVImage* target) {
  const KVImagePixels from(source);
  const KVImagePixels to(*target);
  // A block that cannot be locked leaves the zoom without a buffer: the zoom fails.
  return KVZoomPixels(from.data(), source.width, source.height, source.bytesPerPixel,
                      target->width, target->height, to.data()) == 1
             ? KV_OK
             : KV_E_FAIL;
}

// The zoom reads and writes rows without padding: rows padded to four bytes are packed
// into a temporary first and unpacked into the target after.
KVResult ZoomOwn(const _KVImage& source, std::int32_t width, std::int32_t height,
                 _KVImage* target) {
  KVResult status = KVImageCreate(target, width, height, source.format, &KVColorZero);
  if (status < 0) return status;
  TempImage packedSource, packedTarget;
  const _KVImage* from = &source;
  if (!RowsAreContiguous(source)) {
    status = KVImageCopy(&packedSource.image, &source);
    if (status < 0) return status;
    from = &packedSource.image;
  }
  if (RowsAreContiguous(*target)) return ZoomInto(*from, target);
  status = KVImageCreate(&packedTarget.image, width, height, source.format, &KVColorZero);
  if (status < 0) return status;
  status = ZoomInto(*from, &packedTarget.image);
  if (status < 0) return status;
  return KVImageCopy(target, &packedTarget.image);
}

// BGRA: the codec library wraps the pixels, zooms them and hands them back.
KVResult ZoomWithCodec(const _KVImage& source, std::int32_t width, std::int32_t height,
                       _KVImage* target) {
  namespace imgrt = raruz::imgrt;
  KVResult status = KVImageCreate(target, width, height, KV_FORMAT_BGRA32, &KVColorZero);
  if (status < 0) return status;
  imgrt::Image* wrapper = nullptr;
  {
    const KVImagePixels from(source);
    if (from.data() == nullptr) return KV_E_INVALIDARG;
    wrapper = imgrt::CreateImage(static_cast<std::uint32_t>(source.width),
                                 static_cast<std::uint32_t>(source.height), "BGRA", from.data());
  }
  if (wrapper == nullptr) return KV_E_FAIL;
  imgrt::Image* zoomed = imgrt::ZoomImage(wrapper, static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height));
  if (zoomed == nullptr) {
    imgrt::DestroyImages(wrapper);
    return KV_E_OUTOFMEMORY;
  }
  {
    const KVImagePixels to(*target);
    // A failed export would leave zero pixels behind a success.
    status = to.data() != nullptr &&
                     imgrt::GetPixels(zoomed, 0, 0, static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height), "BGRA", to.data())
                 ? KV_OK
                 : KV_E_FAIL;
  }
  imgrt::DestroyImages(zoomed);
  imgrt::DestroyImages(wrapper);
  return status;
}

KVResult ScaleInto(const _KVImage& source, std::int32_t width, std::int32_t height,
                   _KVImage* target) {
  if (width == source.width && height == source.height) return KVImageCopy(target, &source);
  switch (source.format) {
    case KV_FORMAT_BGR24:
    case KV_FORMAT_RGBF:
      return ZoomOwn(source, width, height, target);
    case KV_FORMAT_BGRA32:
      return ZoomWithCodec(source, width, height, target);
    default:
      return KV_E_INVALIDARG;
  }
}

// Puts the copy made before an in-place scale back into the caller's record, which
// keeps its resolution.
void GiveBack(_KVImage& copy, _KVImage* src) {
  const std::int32_t dpiX = src->dpiX;
  const std::int32_t dpiY = src->dpiY;
  KVImageFree(src);
  *src = copy;
  src->dpiX = dpiX;
  src->dpiY = dpiY;
  copy = _KVImage{};
}

}  // namespace

KVResult KVImageResize(_KVImage* src, std::int32_t width, std::int32_t height, _KVImage* dst) {
  if (src == nullptr || !KVImageHasPixels(src) || width < 1 || height < 1) {
    return KV_E_INVALIDARG;
  }
  TempImage copy;
  const _KVImage* source = src;
  _KVImage* target = dst;
  // In place, the copy is held in the caller's storage kind, so that a scale that fails
  // (out of memory half-way) can give the picture back instead of losing it.
  const bool restorable = (dst == nullptr || dst == src) && src->storage != KV_STORAGE_BORROWED;
  if (dst == nullptr || dst == src) {
    if (restorable) {
      copy.image.storage = src->storage;
      copy.image.alignRows = src->alignRows;
    }
    const KVResult status = KVImageCopy(&copy.image, src);
    if (status < 0) return status;
    source = &copy.image;
    target = src;
  }
  KVResult status = KV_E_FAIL;
  try {
    status = ScaleInto(*source, width, height, target);
  } catch (...) {  // the allocator's exception passes on, the picture given back
    if (restorable) GiveBack(copy.image, src);
    throw;
  }
  if (status < 0 && restorable) GiveBack(copy.image, src);
  return status;
}
