// KVImageLoadFromFile and KVGetFileType: the file type from the extension, the file's
// bytes to the matching decoder, and the PNG transparency rule afterwards.
#include "image/load/kv_image_load_steps.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "image/load/kv_image_load_direct.h"
#include "image/rgbe/rgbe.h"
#include "image/rgbe/rgbe_steps.h"
#include "platform/file.h"
#include "platform/file_failure.h"

namespace {

struct ExtensionRow {
  const wchar_t* extension;
  KVFileType type;
};

constexpr ExtensionRow kExtensions[] = {
    {L"bmp", KV_FILETYPE_BMP},  {L"dib", KV_FILETYPE_BMP},   {L"jpg", KV_FILETYPE_JPEG},
    {L"jpeg", KV_FILETYPE_JPEG}, {L"png", KV_FILETYPE_PNG},  {L"tga", KV_FILETYPE_TGA},
    {L"gif", KV_FILETYPE_GIF},  {L"tif", KV_FILETYPE_TIFF},  {L"tiff", KV_FILETYPE_TIFF},
    {L"hdr", KV_FILETYPE_HDR},
};

// Extensions longer than this are no known type.
constexpr std::size_t kMaxExtension = 7;

// Letter case is folded for ASCII only: every known extension is ASCII, and no other
// letter may fold onto one of them.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

// The file name's extension, dot included, as the path splitter gives it: from the last
// "." after the last separator; empty when the name has none.
const wchar_t* FileNameExtension(const wchar_t* path) { return raruz::platform::PathExtension(path); }

bool IsPngExtension(const wchar_t* extension) {
  const wchar_t* png = L".png";
  for (; *png != L'\0'; ++png, ++extension) {
    if (AsciiLower(*extension) != *png) return false;
  }
  return *extension == L'\0';
}

// Pixels that are half transparent or more are painted white, alpha kept.
void WhitenTransparentPixels(const _KVImage& image) {
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return;
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::uint8_t* p = pixels.row(image, y);
    for (std::int32_t x = 0; x < image.width; ++x, p += 4) {
      if (p[3] <= 128) p[0] = p[1] = p[2] = 255;
    }
  }
}

// An RGBE picture is held to the pixel limit as every other picture is: its header is
// read first, and a size beyond the limit fails before the decoder takes pixel memory.
// A header that does not parse is left to the decoder, which reports it.
KVResult CheckRgbeSize(const std::uint8_t* data, std::uint32_t size) {
  const std::uint32_t limit = KVImageGetPixelLimit();
  if (limit == 0) return KV_OK;
  try {
    KV::imemorystream stream(reinterpret_cast<const char*>(data), size);
    KVRgbeHeader header{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (KVRgbeParseHeader(stream, &header, &width, &height) < 0) return KV_OK;
    if (width > 0 && height > 0 && std::uint64_t(width) * std::uint64_t(height) > limit) {
      return KV_E_OUTOFMEMORY;
    }
  } catch (const std::bad_alloc&) {
    return KV_E_OUTOFMEMORY;
  }
  return KV_OK;
}

// The RGBE decode into new pixel memory of the record's kind, which reaches the record
// only once the whole picture decoded, as on the other paths. Borrowed memory that
// cannot take the picture fails with the decoder's own code for a create that fails.
KVResult DecodeRgbe(_KVImage* image, const std::uint8_t* data, std::uint32_t size) {
  _KVImage staged{};
  staged.storage = image->storage == KV_STORAGE_MMF ? KV_STORAGE_MMF : KV_STORAGE_HEAP;
  staged.alignRows = image->alignRows;
  KVResult status = KVRgbeDecode(&staged, KV_FILETYPE_HDR, data, size);
  if (status >= 0) {
    status = raruz::image_load::StoreDecodedImage(image, &staged);
    if (status == KV_E_INVALIDARG) status = KV_E_OUTOFMEMORY;
  }
  KVImageFree(&staged);
  return status;
}

}  // namespace

KVFileType KVGetFileType(const wchar_t* path) {
  if (path == nullptr) return KV_FILETYPE_UNKNOWN;
  const wchar_t* dot = std::wcsrchr(path, L'.');
  if (dot == nullptr) return KV_FILETYPE_UNKNOWN;
  const wchar_t* extension = dot + 1;
  const std::size_t length = std::wcslen(extension);
  if (length > kMaxExtension) return KV_FILETYPE_UNKNOWN;
  wchar_t lower[kMaxExtension + 1] = {};
  for (std::size_t i = 0; i < length; ++i) lower[i] = AsciiLower(extension[i]);
  for (const ExtensionRow& row : kExtensions) {
    if (std::wcscmp(lower, row.extension) == 0) return row.type;
  }
  return KV_FILETYPE_UNKNOWN;
}

namespace {

KVResult LoadFromFile(_KVImage* image, std::int32_t* fileType, const wchar_t* path) {
  if (path == nullptr || image == nullptr) return KV_E_INVALIDARG;
  const KVFileType type = KVGetFileType(path);
  if (type == KV_FILETYPE_UNKNOWN) {
    raruz::platform::NoteFileFailure(CFileException::badPath);
    return KV_E_INVALIDARG;
  }
  if (fileType != nullptr) *fileType = type;

  std::uint32_t size = 0;
  std::uint8_t* data = nullptr;
  KVResult status = KVReadFileToMemory(path, &size, &data);
  if (status < 0) return status;
  const std::unique_ptr<std::uint8_t[]> bytes(data);

  if (type == KV_FILETYPE_HDR) {
    status = CheckRgbeSize(bytes.get(), size);
    if (status >= 0) status = DecodeRgbe(image, bytes.get(), size);
  } else {
    status = KVImageDecode(image, type, std::span<const std::uint8_t>(bytes.get(), size));
  }
  // Only a picture that was decoded is touched: after a failure the image may still
  // hold what the caller had in it.
  if (status >= 0 && image->format == KV_FORMAT_BGRA32 && IsPngExtension(FileNameExtension(path))) {
    WhitenTransparentPixels(*image);
  }
  return status;
}

}  // namespace

// A file that was read but does not decode, or holds more pixels than the limit, is
// refused content; missing arguments are no fault of a file.
KVResult KVImageLoadFromFile(_KVImage* image, std::int32_t* fileType, const wchar_t* path) {
  raruz::platform::FileCall call(path);
  const KVResult status = LoadFromFile(image, fileType, path);
  return call.Done(status, status < 0,
                   status == KV_E_INVALIDARG ? CFileException::genericException
                                             : CFileException::invalidFile);
}
