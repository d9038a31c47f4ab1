// tools/inspect: a user's file as the commands show it: read through the library's
// readers, a package's entries, where a comic file is cut, what info and play report,
// and the warnings beside a report. May use the installed API and tools/text,
// tools/files and tools/pictures, never the library's internals.
//
// A user's file read through the library's own readers into what the commands show:
// a comic template with its images, an expression template with its thumbnail, or an
// image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <RARUZezAvudad.h>

#include "files/file_kind.h"
#include "inspect/block_walk.h"
#include "pictures/rgba_image.h"

namespace tpltool {

// An image record the tool owns; its pixels are released with it.
struct OwnedImage {
  _KVImage image{};
  OwnedImage() = default;
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { KVImageFree(&image); }
  bool empty() const { return image.width <= 0 || image.height <= 0; }
};

// A thumbnail from a package's "thm" entry, as stored; its pixels only where a command
// shows them, and only in the formats that can be shown.
struct Thumbnail {
  int width = 0;
  int height = 0;
  std::uint32_t format = 0;
  std::optional<RgbaImage> rgba;
};

struct LoadedComic {
  std::string kind;  // "comic .cft", "comic .cf4", "comic package"
  std::string stamp_information;  // the ".sib" read with a ".cft", if any
  std::unique_ptr<_JXDOMemComicTemplateExTbU> stored;
  std::unique_ptr<_JXDOMemComicTemplate> played;
  OwnedImage stamp;     // with pixels unless read with Pixels::kSizesOnly
  OwnedImage original;
  // What the file holds as stamp and original images, also where their pixels were not
  // read; empty for none.
  ImageShape stamp_shape;
  ImageShape original_shape;
  std::optional<Thumbnail> thumbnail;
  std::uint32_t guid = 0;
  std::optional<std::uint32_t> custom_id;  // packages only
};

struct LoadedExpression {
  std::string kind;  // "expression .tpl", "expression package"
  std::unique_ptr<_JXDOMemExpressionTemplateEx> rec;
  std::optional<Thumbnail> thumbnail;
  std::uint32_t guid = 0;
};

struct LoadedImage {
  std::string kind;  // "image", "Radiance image"
  OwnedImage image;
  std::int32_t file_type = 0;
};

// What a ".pak" holds, from its "dat" entry's value: comic (2) or expression (5). A
// file error in plain words for a file that is no package, or one cut short.
enum class PackageKind { kComic, kExpression };
PackageKind KindOfPackage(const std::string& path);
class PackageFile;
PackageKind KindOfPackage(const PackageFile& package);

// Which pixels the readers take. info needs only sizes, and so does build's read-back
// (the pixels it wrote are the ones it decoded); dump and the GIF preview need a comic's
// stamp and original, not its thumbnail; extract and preview show every image.
enum class Pixels {
  kSizesOnly,       // no pixels: sizes and formats from the images' heads
  kTemplateImages,  // the stamp's and original's pixels, the thumbnail's size
  kWanted,          // every image's pixels
};

// Each reader throws a file error naming the file and what is wrong with it. A ".cft"
// without an explicit ".sib" takes the one of the same name beside it, if there is one.
// A package already opened as `package` is not opened again for its framing.
std::unique_ptr<LoadedComic> LoadComic(const std::string& path, const std::string& sib = {},
                                       Pixels pixels = Pixels::kWanted,
                                       const PackageFile* package = nullptr);
std::unique_ptr<LoadedExpression> LoadExpression(const std::string& path,
                                                 Pixels pixels = Pixels::kWanted,
                                                 const PackageFile* package = nullptr);
std::unique_ptr<LoadedImage> LoadImage(const std::string& path);

// The image of a file, decoded by the library (for --stamp, --thumbnail, resize).
void LoadImageInto(const std::string& path, _KVImage* image);
// Why the image loader refused a picture with KV_E_OUTOFMEMORY, in plain words: it is
// larger than the library's pixel limit (KVImageSetPixelLimit), or memory ran out.
std::string TooLargeCause();
// "does not decode as an image (CODE)", or TooLargeCause() for KV_E_OUTOFMEMORY.
std::string DecodeFailure(KVResult r);

}  // namespace tpltool
