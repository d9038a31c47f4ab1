// The image codec library as the image loader and the resampler see it: exactly the
// calls they make, over opaque types. One adapter file behind this header is the only
// place that includes the codec library; nothing else sees its types.
// Failure is reported as null or false; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raruz::imgrt {

struct ImageInfo;  // decode settings: the forced coder's name
struct Image;      // one decoded (or wrapped) picture

// Colour space and resolution-unit values that callers test.
inline constexpr int kColorspaceRGB = 1;
inline constexpr int kUnitsUndefined = 0;
inline constexpr int kUnitsPerInch = 1;
inline constexpr int kUnitsPerCentimeter = 2;

// The most scans a JPEG file may hold. Every scan of a progressive file is a pass over
// the whole picture, so a small file of repeated scans could take minutes; the codec
// library refuses scan 101 on its own, and it and the direct decoder are both held to
// this number.
inline constexpr int kMaxJpegScans = 100;

// What the loader reads off a decoded picture.
struct ImageAttributes {
  std::uint32_t columns;
  std::uint32_t rows;
  bool matte;  // has an alpha channel
  int colorspace;
  double xResolution;
  double yResolution;
  int units;
};

// The codec library's pixel cache stays in memory: it never goes to disk or to a mapped
// file. Each of its pictures may have at most PixelLimit() pixels (and as many columns
// or rows), and all its pictures together at most three such pictures' pixel memory (a
// zoom holds its source, its result and one pass between them). 16384 x 16384 until
// SetPixelLimit changes it, for the whole process; zero is no pixel limit.
inline constexpr std::uint32_t kDefaultPixelLimit = 16384u * 16384u;
void SetPixelLimit(std::uint32_t pixels);
std::uint32_t PixelLimit();

// Readies the codec library once per process (safe from several threads); false when
// it cannot run. Every call below starts with it.
bool Initialize();

// A fresh settings record whose coder is forced to `format` ("PNG", "BMP", "JPEG",
// "TGA", "GIF", "TIFF"), so that no content can select another coder; null when it
// cannot be allocated.
ImageInfo* AllocateImageInfo(const char* format);
void DestroyImageInfo(ImageInfo* info);

// Decodes `length` bytes with the forced coder; null when they do not decode.
Image* BlobToImage(const ImageInfo* info, const void* blob, std::size_t length);
ImageAttributes GetAttributes(const Image* image);
// Reads only the header with the forced coder: the attributes of the first frame,
// without decoding pixels. kOverLimit when the codec library refuses the picture's
// size against its limits, kFailed when the header does not parse.
enum class PingOutcome { kRead, kFailed, kOverLimit };
PingOutcome PingBlob(const ImageInfo* info, const void* blob, std::size_t length,
                     ImageAttributes* attributes);
// Converts the picture to RGB from its own colour space (CMYK included).
bool TransformRGBImage(Image* image);
// Exports a w x h window as one byte per channel in `map` order ("BGRA", "BGR"),
// rows top to bottom and contiguous.
bool GetPixels(const Image* image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height, const char* map, void* pixels);
// Wraps contiguous one-byte-per-channel pixels in `map` order as a picture (copied);
// its format name is empty.
Image* CreateImage(std::uint32_t width, std::uint32_t height, const char* map,
                   const void* pixels);
// The codec library's own filtered zoom; null when it fails.
Image* ZoomImage(const Image* image, std::uint32_t width, std::uint32_t height);
// Releases a picture (and any list it heads); null is ignored.
void DestroyImages(Image* image);

}  // namespace raruz::imgrt
