// The codec library behind image/load/imgrt.h: GraphicsMagick, and the one file that sees
// its types. Every decode goes to the coder its caller forces, and reads one frame.
#include "image/load/imgrt.h"

#include <magick/api.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace raruz::imgrt {

struct ImageInfo {
  ::ImageInfo* gm;
};

namespace {

::Image* ToGm(Image* image) { return reinterpret_cast<::Image*>(image); }
const ::Image* ToGm(const Image* image) { return reinterpret_cast<const ::Image*>(image); }
Image* FromGm(::Image* image) { return reinterpret_cast<Image*>(image); }

// An exception record that is always released, whatever path the call takes.
class Exception {
 public:
  Exception() { GetExceptionInfo(&info_); }
  ~Exception() { DestroyExceptionInfo(&info_); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;

  ::ExceptionInfo* get() { return &info_; }
  // Errors fail, and so does the warning a coder gives for data that broke off or does
  // not decode (the JPEG coder only warns on a file cut short and fills in grey).
  bool failed() const {
    return info_.severity >= ErrorException || info_.severity == CorruptImageWarning;
  }
  // The JPEG coder keeps the rows it has when libjpeg gives up part-way through the
  // data (a marker inside a scan, a second frame header) and reports that only as a
  // coder warning: such a picture is corrupt as well.
  // The library refused a picture (or its memory) against its resource limits.
  bool overLimit() const { return info_.severity == ResourceLimitError; }
  bool failed(const ::ImageInfo* info) const {
    return failed() || (info_.severity == CoderWarning &&
                        std::char_traits<char>::compare(info->magick, "JPEG", 5) == 0);
  }

 private:
  ::ExceptionInfo info_;
};

// A picture that came back together with an error is dropped: a coder may hand over
// what it had read before the data broke off.
::Image* KeepUnlessFailed(::Image* image, bool failed) {
  if (image != nullptr && failed) {
    DestroyImageList(image);
    return nullptr;
  }
  return image;
}

std::atomic<std::uint32_t> pixel_limit{kDefaultPixelLimit};

// Sets the library's resource limits for `pixels` pixels a picture.
void ApplyLimits(std::uint32_t pixels) {
  // Without a pixel limit, the record's largest buffer (2^31 bytes) bounds a picture.
  const std::uint64_t most = pixels != 0 ? pixels : std::uint64_t{1} << 31;
  const auto limit = static_cast<magick_int64_t>(most);
  SetMagickResourceLimit(PixelsResource, limit);
  SetMagickResourceLimit(WidthResource, limit);
  SetMagickResourceLimit(HeightResource, limit);
  // Three pictures of 16-bit samples, 8 bytes a pixel, in memory; none on disk.
  SetMagickResourceLimit(MemoryResource, limit * 3 * static_cast<magick_int64_t>(sizeof(PixelPacket)));
  SetMagickResourceLimit(DiskResource, 0);
  SetMagickResourceLimit(MapResource, 0);
}

bool InitializeOnce() {
  Exception exception;
  // A library must leave the host's signal handling alone.
  if (InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, exception.get()) == MagickFail) {
    return false;
  }
  // The library starts no threads of its own, so neither may the codec library.
  SetMagickResourceLimit(ThreadsResource, 1);
  ApplyLimits(pixel_limit.load());
  return true;
}

}  // namespace

bool Initialize() {
  // Never undone: the codec library cannot be started again once torn down.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = InitializeOnce(); });
  return ready;
}

void SetPixelLimit(std::uint32_t pixels) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  pixel_limit.store(pixels);
  // Started first, so that the start cannot apply an older limit after this one.
  if (Initialize()) ApplyLimits(pixels);
}

std::uint32_t PixelLimit() { return pixel_limit.load(); }

ImageInfo* AllocateImageInfo(const char* format) {
  if (!Initialize() || format == nullptr) {
    return nullptr;
  }
  // The name prefix "FORMAT:" makes the coder binding: the library then never picks
  // another coder from what the bytes look like.
  const std::size_t length = std::char_traits<char>::length(format);
  if (length == 0 || length + 2 > MaxTextExtent) {
    return nullptr;
  }
  ::ImageInfo* gm = CloneImageInfo(nullptr);
  if (gm == nullptr) {
    return nullptr;
  }
  std::char_traits<char>::copy(gm->filename, format, length);
  gm->filename[length] = ':';
  gm->filename[length + 1] = '\0';
  std::char_traits<char>::copy(gm->magick, format, length);
  gm->magick[length] = '\0';
  // Only the first frame of a multi-frame file is ever used.
  gm->subimage = 0;
  gm->subrange = 1;
  // Stated rather than left to the library's default: the direct decoder applies it too.
  char scans[16];
  std::snprintf(scans, sizeof scans, "%d", kMaxJpegScans);
  Exception exception;
  if (AddDefinition(gm, "jpeg", "max-scan-number", scans, exception.get()) == MagickFail) {
    ::DestroyImageInfo(gm);
    return nullptr;
  }
  auto* info = new (std::nothrow) ImageInfo{gm};
  if (info == nullptr) {
    ::DestroyImageInfo(gm);
  }
  return info;
}

void DestroyImageInfo(ImageInfo* info) {
  if (info == nullptr) {
    return;
  }
  ::DestroyImageInfo(info->gm);
  delete info;
}

Image* BlobToImage(const ImageInfo* info, const void* blob, std::size_t length) {
  if (info == nullptr || blob == nullptr || length == 0) {
    return nullptr;
  }
  Exception exception;
  ::Image* image = ::BlobToImage(info->gm, blob, length, exception.get());
  return FromGm(KeepUnlessFailed(image, exception.failed(info->gm)));
}

PingOutcome PingBlob(const ImageInfo* info, const void* blob, std::size_t length,
                     ImageAttributes* attributes) {
  if (info == nullptr || blob == nullptr || length == 0 || attributes == nullptr) {
    return PingOutcome::kFailed;
  }
  Exception exception;
  ::Image* image = KeepUnlessFailed(::PingBlob(info->gm, blob, length, exception.get()),
                                    exception.failed(info->gm));
  if (image == nullptr) {
    return exception.overLimit() ? PingOutcome::kOverLimit : PingOutcome::kFailed;
  }
  *attributes = GetAttributes(FromGm(image));
  DestroyImageList(image);
  return PingOutcome::kRead;
}

ImageAttributes GetAttributes(const Image* image) {
  const ::Image* gm = ToGm(image);
  ImageAttributes attributes{};
  // Sizes beyond 32 bits cannot come from any of the six formats; saturate so that a
  // caller's size check refuses them instead of seeing a wrapped value.
  auto to32 = [](unsigned long value) {
    return value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  };
  attributes.columns = to32(gm->columns);
  attributes.rows = to32(gm->rows);
  attributes.matte = gm->matte != 0;
  attributes.colorspace = static_cast<int>(gm->colorspace);
  attributes.xResolution = gm->x_resolution;
  attributes.yResolution = gm->y_resolution;
  attributes.units = static_cast<int>(gm->units);
  return attributes;
}

bool TransformRGBImage(Image* image) {
  ::Image* gm = ToGm(image);
  // The conversion asserts on an undefined colour space; there is nothing to convert.
  if (gm->colorspace == UndefinedColorspace || gm->colorspace == RGBColorspace) {
    return true;
  }
  return ::TransformRGBImage(gm, RGBColorspace) != MagickFail;
}

bool GetPixels(const Image* image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height, const char* map, void* pixels) {
  if (image == nullptr || map == nullptr || pixels == nullptr) {
    return false;
  }
  Exception exception;
  return DispatchImage(ToGm(image), x, y, width, height, map, CharPixel, pixels,
                       exception.get()) != MagickFail &&
         !exception.failed();
}

Image* CreateImage(std::uint32_t width, std::uint32_t height, const char* map,
                   const void* pixels) {
  if (!Initialize() || map == nullptr || pixels == nullptr || width == 0 || height == 0) {
    return nullptr;
  }
  Exception exception;
  ::Image* image = ConstituteImage(width, height, map, CharPixel, pixels, exception.get());
  return FromGm(KeepUnlessFailed(image, exception.failed()));
}

Image* ZoomImage(const Image* image, std::uint32_t width, std::uint32_t height) {
  if (image == nullptr || width == 0 || height == 0) {
    return nullptr;
  }
  Exception exception;
  ::Image* zoomed = ::ZoomImage(ToGm(image), width, height, exception.get());
  return FromGm(KeepUnlessFailed(zoomed, exception.failed()));
}

void DestroyImages(Image* image) {
  if (image != nullptr) {
    DestroyImageList(ToGm(image));
  }
}

}  // namespace raruz::imgrt
