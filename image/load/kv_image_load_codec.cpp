// The codec library's decode of BMP, JPEG, PNG, TGA, GIF and TIFF bytes into an image
// record: coder choice, the size checks, colour space, resolution and pixel export.
#include <cmath>
#include <limits>

#include "image/load/imgrt.h"
#include "image/load/kv_image_load_steps.h"
#include "image/load/kv_image_load_checks.h"

namespace imgrt = raruz::imgrt;
using raruz::image_load::CheckJpegScans;
using raruz::image_load::CheckPictureSize;
using raruz::image_load::CheckTiffJpegScans;
using raruz::image_load::CoderName;
using raruz::image_load::MaxPixelsFor;
using raruz::image_load::CheckPngHeader;
using raruz::image_load::CheckPngTrailingData;
using raruz::image_load::SniffFileType;
using raruz::image_load::TiffDirectoryInBounds;

namespace {

// Owns one decoded picture.
class DecodedImage {
 public:
  explicit DecodedImage(imgrt::Image* image) : image_(image) {}
  ~DecodedImage() { imgrt::DestroyImages(image_); }
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  imgrt::Image* get() const { return image_; }

 private:
  imgrt::Image* image_;
};

// Owns one settings record.
class DecodeSettings {
 public:
  explicit DecodeSettings(const char* coder) : info_(imgrt::AllocateImageInfo(coder)) {}
  ~DecodeSettings() { imgrt::DestroyImageInfo(info_); }
  DecodeSettings(const DecodeSettings&) = delete;
  DecodeSettings& operator=(const DecodeSettings&) = delete;
  const imgrt::ImageInfo* get() const { return info_; }

 private:
  imgrt::ImageInfo* info_;
};

// Exports the picture into the image's rows: in one call when the rows are contiguous,
// else row by row so that each lands at its stride.
bool ExportPixels(const imgrt::Image* decoded, const _KVImage& image, const char* map) {
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return false;
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  if (image.stride == image.width * image.bytesPerPixel) {
    return imgrt::GetPixels(decoded, 0, 0, width, height, map, pixels.data());
  }
  for (std::int32_t y = 0; y < image.height; ++y) {
    if (!imgrt::GetPixels(decoded, 0, static_cast<std::uint32_t>(y), width, 1, map,
                          pixels.row(image, y))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::int32_t KVResolutionToDpi(double resolution, int units) {
  double dpi = resolution;
  if (units == imgrt::kUnitsPerCentimeter) {
    dpi = resolution * 2.54 + 0.5;
  } else if (units == imgrt::kUnitsUndefined) {
    dpi = 300.0;
  }
  // A file may state any number; one outside int32 cannot be truncated into it.
  if (std::isnan(dpi)) return 0;
  if (dpi >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (dpi <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(dpi);
}

KVResult KVImageDecodeWithCodec(_KVImage* image, KVFileType type,
                                std::span<const std::uint8_t> bytes) {
  if (image == nullptr || CoderName(type) == nullptr) return KV_E_INVALIDARG;
  if (bytes.empty()) return KV_E_IO;
  // The content's signature picks the coder where it has one; the forced coder then
  // refuses anything that is not its format.
  const KVFileType sniffed = SniffFileType(bytes);
  const KVFileType coderType = sniffed != KV_FILETYPE_UNKNOWN ? sniffed : type;
  if (coderType == KV_FILETYPE_TIFF) {
    if (!TiffDirectoryInBounds(bytes)) return KV_E_IO;
    const KVResult scans = CheckTiffJpegScans(bytes);
    if (scans < 0) return scans;
  }
  const bool alignRows = image->alignRows != 0;
  if (coderType == KV_FILETYPE_PNG) {
    const KVResult header = CheckPngHeader(bytes, alignRows);
    if (header < 0) return header;
    const KVResult trailing = CheckPngTrailingData(bytes);
    if (trailing < 0) return trailing;
  }
  // The JPEG coder's header read decodes every scan of a progressive file.
  if (coderType == KV_FILETYPE_JPEG) {
    const KVResult scans = CheckJpegScans(bytes, alignRows);
    if (scans < 0) return scans;
  }

  if (!imgrt::Initialize()) return KV_E_FAIL;
  const DecodeSettings settings(CoderName(coderType));
  if (settings.get() == nullptr) return KV_E_OUTOFMEMORY;
  // The header first: its size claim is checked before any pixel memory is taken.
  imgrt::ImageAttributes attributes{};
  switch (imgrt::PingBlob(settings.get(), bytes.data(), bytes.size(), &attributes)) {
    case imgrt::PingOutcome::kRead:
      break;
    case imgrt::PingOutcome::kOverLimit:
      return KV_E_OUTOFMEMORY;  // the codec library's pixel limit is the loader's
    case imgrt::PingOutcome::kFailed:
      return KV_E_IO;
  }
  KVResult status = CheckPictureSize(attributes.columns, attributes.rows, coderType, bytes.size(),
                                     alignRows);
  if (status < 0) return status;

  const DecodedImage decoded(imgrt::BlobToImage(settings.get(), bytes.data(), bytes.size()));
  if (decoded.get() == nullptr) return KV_E_IO;
  attributes = imgrt::GetAttributes(decoded.get());
  status = CheckPictureSize(attributes.columns, attributes.rows, coderType, bytes.size(),
                            alignRows);
  if (status < 0) return status;
  if (attributes.colorspace != imgrt::kColorspaceRGB) {
    if (!imgrt::TransformRGBImage(decoded.get())) return KV_E_IO;
  }

  const std::uint32_t format = attributes.matte ? KV_FORMAT_BGRA32 : KV_FORMAT_BGR24;
  status = KVImageCreate(image, static_cast<std::int32_t>(attributes.columns),
                         static_cast<std::int32_t>(attributes.rows), format, &KVColorZero);
  if (status < 0) return status;
  image->dpiX = KVResolutionToDpi(attributes.xResolution, attributes.units);
  image->dpiY = KVResolutionToDpi(attributes.yResolution, attributes.units);
  return ExportPixels(decoded.get(), *image, attributes.matte ? "BGRA" : "BGR") ? KV_OK
                                                                               : KV_E_IO;
}
