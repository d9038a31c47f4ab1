/// \file
/// image/record: the image record and its pixel memory (heap, memory-mapped, borrowed).
/// Uses mmf/ and platform/.
///
/// The image record every picture of the library lives in, its pixel formats, the
/// status codes of all image operations, and create / free / copy.
/// Every operation returns a KVResult (negative is failure) unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmf/mmf_memory.h"
#include "platform/export.h"

/// Status of every image operation.
using KVResult = std::int32_t;
inline constexpr KVResult KV_OK = 0;  ///< success
inline constexpr KVResult KV_NOTHING_DONE = 1;  ///< success, nothing to do (copy onto itself)
inline constexpr KVResult KV_E_FAIL = static_cast<KVResult>(0x80000000u);  ///< failure without a more specific code
inline constexpr KVResult KV_E_OUTOFMEMORY = static_cast<KVResult>(0x80000002u);  ///< no memory for the pixels, or a picture over the pixel limit
inline constexpr KVResult KV_E_INVALIDARG = static_cast<KVResult>(0x80000003u);  ///< a missing or invalid argument, or an unknown file type
inline constexpr KVResult KV_E_IO = static_cast<KVResult>(0x80000006u);  ///< a file that cannot be read or does not decode
inline constexpr KVResult KV_E_NOFILE = static_cast<KVResult>(0x80000007u);  ///< no file at the path

/// The code's name ("KV_E_IO"), for messages and test output; "unknown" otherwise.
RARUZ_API const char* KVResultName(KVResult result);

/// Pixel format codes; bytes within a pixel from the lowest address up.
enum KVPixelFormat : std::uint32_t {
  KV_FORMAT_BGRA32 = 0,  ///< B, G, R, A
  KV_FORMAT_BGR24 = 1,   ///< B, G, R
  KV_FORMAT_RGB565 = 2,  ///< blue bits 0-4, green 5-10, red 11-15, little-endian
  KV_FORMAT_16_3 = 3,    ///< two bytes, not interpreted here
  KV_FORMAT_16_4 = 4,    ///< two bytes, not interpreted here
  KV_FORMAT_GRAY8 = 5,   ///< one 8-bit channel
  KV_FORMAT_RGBF = 6,    ///< three 32-bit floats R, G, B
};
inline constexpr std::uint32_t kKVFormatCount = 7;  ///< pixel formats, KV_FORMAT_BGRA32 to KV_FORMAT_RGBF
inline constexpr std::int32_t kKVBytesPerPixel[kKVFormatCount] = {4, 3, 2, 2, 2, 1, 12};  ///< bytes a pixel of each format takes

/// Where the pixel memory comes from.
inline constexpr std::int16_t KV_STORAGE_HEAP = 0;
inline constexpr std::int16_t KV_STORAGE_MMF = 1;  ///< pixels in the memory-mapped memory, named by mmfHandle
inline constexpr std::int16_t KV_STORAGE_BORROWED = 2;  ///< owned by someone else, never freed here

/// R, G, B, A, nominally 0.0 to 1.0.
using KVColor = float[4];
/// All four components 0.0: creating with it clears the new pixels to zero bytes.
RARUZ_API extern const KVColor KVColorZero;

/// A zeroed record is an empty image with heap storage. The owner sets `storage`,
/// `alignRows` and the resolution; the operations manage the other fields.
struct _KVImage {
  std::int32_t width;  ///< columns
  std::int32_t height;  ///< rows run top to bottom
  std::int32_t bytesPerPixel;  ///< bytes a pixel, from the format
  std::uint32_t format;     ///< KVPixelFormat
  std::uint8_t* pixels;     ///< heap or borrowed pixels; null for memory-mapped ones
  std::int32_t dpiX;        ///< horizontal resolution in dots per inch, as read from a file
  std::int32_t dpiY;  ///< vertical resolution in dots per inch
  std::int32_t stride;      ///< bytes from one row to the next
  std::int16_t storage;     ///< KV_STORAGE_*
  std::int16_t alignRows;   ///< 1: stride rounded up to a multiple of 4
  std::uint32_t mmfHandle;  ///< block holding memory-mapped pixels, 0 for none
  std::int32_t lockCount;   ///< pixel locks held through this record
};
static_assert(offsetof(_KVImage, width) == 0);
static_assert(offsetof(_KVImage, height) == 4);
static_assert(offsetof(_KVImage, bytesPerPixel) == 8);
static_assert(offsetof(_KVImage, format) == 12);
static_assert(offsetof(_KVImage, pixels) == 16);
static_assert(offsetof(_KVImage, dpiX) == 16 + sizeof(void*));
static_assert(offsetof(_KVImage, dpiY) == 20 + sizeof(void*));
static_assert(offsetof(_KVImage, stride) == 24 + sizeof(void*));
static_assert(offsetof(_KVImage, storage) == 28 + sizeof(void*));
static_assert(offsetof(_KVImage, alignRows) == 30 + sizeof(void*));
static_assert(offsetof(_KVImage, mmfHandle) == 32 + sizeof(void*));
static_assert(offsetof(_KVImage, lockCount) == 36 + sizeof(void*));
static_assert(sizeof(_KVImage) == 40 + sizeof(void*));

/// Row stride and whole buffer size (spare bytes included) of a w x h image of
/// `format`. False, with nothing stored, for a format above 6 or a stride or size that
/// does not fit a signed 32-bit count. A negative width or height gives size 0; a zero
/// one gives only the spare bytes.
RARUZ_API bool KVImageBufferSize(std::int32_t width, std::int32_t height, std::uint32_t format,
                                 bool alignRows, std::int32_t* stride, std::int32_t* size);

/// True when the image has pixel memory: `pixels` set, or memory-mapped with a live handle.
RARUZ_API bool KVImageHasPixels(const _KVImage* image);

/// Gives the image the size and format and pixel memory of zero bytes; reuses the
/// buffer when size and format are unchanged. Callers pass &KVColorZero.
RARUZ_API KVResult KVImageCreate(_KVImage* image, std::int32_t width, std::int32_t height,
                                 std::uint32_t format, const KVColor* fill);
/// Releases the pixel memory (never borrowed memory) and clears the size fields.
RARUZ_API void KVImageFree(_KVImage* image);
/// Makes dst a deep copy of src; KV_NOTHING_DONE when both are the same record.
RARUZ_API KVResult KVImageCopy(_KVImage* dst, const _KVImage* src);

/// The one way to reach an image's pixels: locks a memory-mapped block for the
/// object's lifetime and falls back to `pixels` for heap and borrowed storage.
/// data() is null when the image has no pixel memory or the block could not be mapped.
class KVImagePixels {
 public:
  /// Locks the pixels of `image`, which must outlive this object.
  explicit KVImagePixels(const _KVImage& image)
      : lock_(image.mmfHandle), data_(lock_.GetPtr(image.pixels)) {}
  KVImagePixels(const KVImagePixels&) = delete;
  KVImagePixels& operator=(const KVImagePixels&) = delete;

  /// The first byte of the first row; null without pixels.
  std::uint8_t* data() const { return data_; }
  /// The first byte of row `y` of `image` (the image given to the constructor).
  std::uint8_t* row(const _KVImage& image, std::int32_t y) const {
    return data_ + static_cast<std::ptrdiff_t>(y) * image.stride;
  }

 private:
  CKVMMFSmartLock lock_;
  std::uint8_t* data_;
};
