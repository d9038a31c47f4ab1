// SaveToFile: a template written as a comic package, its thumbnail decoded from an
// image file and fitted into 65 x 65 pixels. The package is built in a temporary file
// beside the target and takes the target's place only once it is complete, so a save
// that fails leaves the earlier file as it was.
#include <cstring>
#include <memory>
#include <new>

#include "comic/comic_files.h"
#include "comic/comic_store.h"
#include "image/record/kv_image.h"
#include "image/load/kv_image_load.h"
#include "image/resample/kv_image_resize.h"
#include "package/ie_file_module.h"
#include "platform/atomic_save.h"
#include "platform/file_failure.h"

namespace files = raruz::comic::files;
using raruz::platform::FileCall;
using raruz::platform::NoteFileFailure;

namespace {

// Comic packages mark their entries with this value.
constexpr std::uint32_t kComicEntryValue = 2;

// A decoded image, released on every path.
struct Thumbnail {
  Thumbnail() { std::memset(&image, 0, sizeof image); }
  ~Thumbnail() { KVImageFree(&image); }
  Thumbnail(const Thumbnail&) = delete;
  Thumbnail& operator=(const Thumbnail&) = delete;
  _KVImage image;
};

// Decodes the thumbnail file and fits it into 65 x 65 keeping its shape (small pictures
// are scaled up). False when it does not decode or cannot be scaled: a package never
// carries a thumbnail larger than 65 x 65.
bool LoadThumbnail(const wchar_t* path, _KVImage& image) {
  if (KVImageLoadFromFile(&image, nullptr, path) < 0) return false;
  files::ThumbnailSize fit{};
  if (!files::FitThumbnail(image.width, image.height, fit)) {
    NoteFileFailure(CFileException::invalidFile, 0, path);
    return false;
  }
  if (fit.width == image.width && fit.height == image.height) return true;
  if (KVImageResize(&image, fit.width, fit.height, nullptr) >= 0) return true;
  NoteFileFailure(CFileException::genericException, 0, path);
  return false;
}

// The package in the temporary of `save`, then in place of the target. A package that
// could not be written whole is still finished and closed, and the temporary removed.
bool WritePackage(raruz::platform::CAtomicSave& save, const _KVImage& thumbnail,
                  const unsigned char* block, std::uint32_t length) {
  CJXIEFileModule package;
  const bool written = package.CreatePackage(save, "pak") == 1 &&
                       package.WriteImageEntry("thm", &thumbnail, kComicEntryValue) == 1 &&
                       package.WriteEntry("dat", length, block, kComicEntryValue) == 1;
  if (written) return save.Commit(package);
  try {
    package.Close();
  } catch (const CFileException&) {
    // The temporary is discarded either way.
  }
  return false;
}

}  // namespace

// Failures that are no file's (arguments, memory) are genericException; the thumbnail's
// and the target's causes come from the image loader and the file layer.
int CJXDOMemComic::SaveToFile(const wchar_t* path, const wchar_t* thumbnail, int ignored,
                              _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                              _KVImage* original) {
  FileCall call(path);
  const auto refused = [&call](int result) {
    return call.Done(result, true, CFileException::genericException);
  };
  if (path == nullptr || thumbnail == nullptr || rec == nullptr || stamp == nullptr ||
      !KVImageHasPixels(stamp))
    return refused(-2);
  if (rec->HasTextInfo == 1 && (original == nullptr || !KVImageHasPixels(original)))
    return refused(-2);

  Thumbnail thumb;
  if (!LoadThumbnail(thumbnail, thumb.image)) return refused(-1);

  const unsigned long length = SaveToBinary(nullptr, ignored, rec, stamp, original);
  if (length == 0) return refused(-1);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[length]);
  if (block == nullptr || SaveToBinary(block.get(), ignored, rec, stamp, original) != length)
    return refused(-1);

  raruz::platform::CAtomicSave save(path);
  const bool written =
      WritePackage(save, thumb.image, block.get(), static_cast<std::uint32_t>(length));
  return call.Done(written ? 0 : -1, !written, CFileException::genericException);
}
