// The image record's pixel memory: its size rule, create (allocate and clear), free and
// deep copy, over heap, memory-mapped and borrowed storage. Pixels are reached only
// through KVImagePixels, so a memory-mapped block is locked exactly while it is used.
#include "image/record/kv_image.h"
#include "image/record/kv_image_fill.h"
#include "image/record/kv_image_heap.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

bool FitsInt32(std::int64_t value) { return value >= kInt32Min && value <= kInt32Max; }

// Bytes after the last row: room for a 4-byte read at the last pixel of the small
// formats; float images end exactly at their last row.
std::int32_t SpareBytes(std::uint32_t format) {
  return format == KV_FORMAT_RGBF ? 0 : 4 - kKVBytesPerPixel[format];
}

void ReleaseLocks(_KVImage* image) {
  while (image->lockCount > 0) {
    --image->lockCount;
    MMFUnlock(image->mmfHandle);
  }
}

void ReleaseHeapPixels(_KVImage* image) {
  delete[] image->pixels;
  image->pixels = nullptr;
}

// Whether the record's buffer can serve width x height of format as it stands: the same
// size and format, a stride that is what the size rule gives now (a stride the host
// changed is not trusted with a clear), and pixel memory behind it.
bool CanReuse(const _KVImage* image, std::int32_t width, std::int32_t height,
              std::uint32_t format, std::int32_t stride) {
  return image->width == width && image->height == height && image->format == format &&
         image->stride == stride && KVImageHasPixels(image);
}

// Gives the image fresh pixel memory of `size` bytes for its storage kind.
KVResult Allocate(_KVImage* image, std::int32_t size) {
  if (image->storage == KV_STORAGE_MMF) {
    MMFFree(&image->mmfHandle);
    return MMFAlloc(static_cast<std::uint32_t>(size), &image->mmfHandle) ? KV_OK
                                                                        : KV_E_OUTOFMEMORY;
  }
  ReleaseHeapPixels(image);
  image->pixels = KVImageNewHeapPixels(static_cast<std::size_t>(size));
  return image->pixels ? KV_OK : KV_E_OUTOFMEMORY;
}

KVResult ClearBytes(const _KVImage* image, std::int64_t count) {
  const KVImagePixels px(*image);
  if (!px.data()) return KV_E_OUTOFMEMORY;  // a mapped block that cannot be locked now
  std::memset(px.data(), 0, static_cast<std::size_t>(count));
  return KV_OK;
}

// Create without painting: gives the image its size, format and a buffer. `fresh` tells
// a new buffer from a reused one; `size` receives the bytes that a clear must cover (the
// reuse keeps the spare bytes as they are). The copy uses it directly, since it
// overwrites the rows anyway.
KVResult CreateBuffer(_KVImage* image, std::int32_t width, std::int32_t height,
                      std::uint32_t format, bool* fresh, std::int32_t* size) {
  std::int32_t stride = 0;
  if (!KVImageBufferSize(width, height, format, image->alignRows != 0, &stride, size)) {
    // A format above 6, or a size too large for a 32-bit count: nothing changes.
    return KV_E_INVALIDARG;
  }
  ReleaseLocks(image);
  if (image->width == width && image->height == height && image->format == format &&
      image->stride * static_cast<std::int64_t>(height) < 1) {
    return KV_E_INVALIDARG;  // the reuse of an empty buffer
  }
  if (CanReuse(image, width, height, format, stride)) {
    *fresh = false;
    *size = stride * height;  // the reuse clears the rows, not the spare bytes
    return KV_OK;
  }
  if (image->storage == KV_STORAGE_BORROWED) return KV_E_INVALIDARG;

  image->width = width;
  image->height = height;
  image->format = format;
  image->bytesPerPixel = kKVBytesPerPixel[format];
  image->stride = stride;
  if (*size < 1) return KV_E_INVALIDARG;
  *fresh = true;
  return Allocate(image, *size);
}

}  // namespace

const KVColor KVColorZero = {0.0f, 0.0f, 0.0f, 0.0f};

const char* KVResultName(KVResult result) {
  switch (result) {
    case KV_OK: return "KV_OK";
    case KV_NOTHING_DONE: return "KV_NOTHING_DONE";
    case KV_E_FAIL: return "KV_E_FAIL";
    case KV_E_OUTOFMEMORY: return "KV_E_OUTOFMEMORY";
    case KV_E_INVALIDARG: return "KV_E_INVALIDARG";
    case KV_E_IO: return "KV_E_IO";
    case KV_E_NOFILE: return "KV_E_NOFILE";
    default: return "unknown";
  }
}

bool KVImageBufferSize(std::int32_t width, std::int32_t height, std::uint32_t format,
                       bool alignRows, std::int32_t* stride, std::int32_t* size) {
  if (format >= kKVFormatCount) return false;
  std::int64_t row = static_cast<std::int64_t>(width) * kKVBytesPerPixel[format];
  if (alignRows) row = (row + 3) & ~std::int64_t{3};
  if (!FitsInt32(row)) return false;
  // A negative width or height has no buffer, whatever the spare bytes would add.
  const std::int64_t total = width < 0 || height < 0 ? 0 : row * height + SpareBytes(format);
  if (!FitsInt32(total)) return false;
  *stride = static_cast<std::int32_t>(row);
  *size = static_cast<std::int32_t>(total);
  return true;
}

bool KVImageHasPixels(const _KVImage* image) {
  return image->pixels != nullptr ||
         (image->storage == KV_STORAGE_MMF && image->mmfHandle > kMMFHandleFloor);
}

KVResult KVImageCreate(_KVImage* image, std::int32_t width, std::int32_t height,
                       std::uint32_t format, const KVColor* /*fill*/) {
  // Every new buffer starts as zero bytes, whatever colour is asked for: no caller
  // paints, and memory handed out uncleared would carry old contents.
  bool fresh = false;
  std::int32_t size = 0;
  const KVResult status = CreateBuffer(image, width, height, format, &fresh, &size);
  if (status < 0) return status;
  // A new memory-mapped block arrives zero-filled.
  if (fresh && image->storage == KV_STORAGE_MMF) return KV_OK;
  return ClearBytes(image, size);
}

KVResult KVImageCreateForFill(_KVImage* image, std::int32_t width, std::int32_t height,
                              std::uint32_t format) {
  bool fresh = false;
  std::int32_t size = 0;
  const KVResult status = CreateBuffer(image, width, height, format, &fresh, &size);
  if (status < 0) return status;
  if (fresh) return KV_OK;
  return ClearBytes(image, size);
}

void KVImageFree(_KVImage* image) {
  ReleaseLocks(image);
  image->width = 0;
  image->height = 0;
  image->bytesPerPixel = 0;
  image->format = 0;
  if (image->storage != KV_STORAGE_BORROWED) {
    if (image->mmfHandle > kMMFHandleFloor) {
      MMFFree(&image->mmfHandle);
    } else {
      delete[] image->pixels;
    }
  }
  image->stride = 0;
  image->pixels = nullptr;
}

KVResult KVImageCopy(_KVImage* dst, const _KVImage* src) {
  if (dst == src) return KV_NOTHING_DONE;
  if (!KVImageHasPixels(src) || src->format >= kKVFormatCount) return KV_E_INVALIDARG;
  // The rows are read `stride` apart; a stride shorter than a row would read past the
  // source buffer at its last row.
  const std::int64_t rowBytes =
      static_cast<std::int64_t>(src->width) * kKVBytesPerPixel[src->format];
  if (src->stride < rowBytes) return KV_E_INVALIDARG;

  bool fresh = false;
  std::int32_t size = 0;
  const KVResult status = CreateBuffer(dst, src->width, src->height, src->format, &fresh, &size);
  if (status < 0) return status;

  const KVImagePixels from(*src);
  const KVImagePixels to(*dst);
  if (!from.data() || !to.data()) return KV_E_OUTOFMEMORY;
  const std::int32_t height = src->height;
  const std::size_t body = static_cast<std::size_t>(dst->stride) * static_cast<std::size_t>(
                                                                       std::max(height, 0));
  if (src->stride == dst->stride) {
    std::memcpy(to.data(), from.data(), body);
  } else {
    const std::size_t n = static_cast<std::size_t>(std::min(src->stride, dst->stride));
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint8_t* out = to.row(*dst, y);
      std::memcpy(out, from.row(*src, y), n);
      std::memset(out + n, 0, static_cast<std::size_t>(dst->stride) - n);
    }
  }
  // The bytes after the last row stay zero, as after a create.
  if (size > static_cast<std::int64_t>(body)) {
    std::memset(to.data() + body, 0, static_cast<std::size_t>(size) - body);
  }
  return KV_OK;
}
