// Fuzz target: a file of any bytes under any of the image names the loader knows. The
// name picks the type, the bytes may carry another type's signature, and whatever coder
// takes them, a load ends in a whole picture or an error, with the image record sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_scratch.h"
#include "image/load/kv_image_load.h"
#include "image/rgbe/rgbe.h"

namespace {
// Every extension the loader takes, in both letter cases, and two it does not.
constexpr const char* kNames[] = {"a.bmp", "a.dib", "a.jpg", "a.jpeg", "a.png",  "a.tga",
                                  "a.gif", "a.tif", "a.tiff", "a.hdr", "a.PNG",  "a.TiF",
                                  "a.txt", "noext"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool SoundPicture(const _KVImage& image) {
  if (image.width < 1 || image.height < 1) return false;
  if (image.format != KV_FORMAT_BGRA32 && image.format != KV_FORMAT_BGR24 &&
      image.format != KV_FORMAT_RGBF) {
    return false;
  }
  const KVImagePixels px(image);
  return px.data() != nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (KVRgbeSetReportSink(nullptr, nullptr), true);
  (void)silenced;
  if (size < 1) return 0;
  // The first byte names the file; its top bits ask for rows aligned to 4 bytes and
  // for memory-mapped pixels.
  const char* name = kNames[(data[0] & 0x3F) % kNameCount];
  const std::wstring path = raruz::fuzz::Scratch::Get().Write(name, data + 1, size - 1);
  if (path.empty()) return 0;

  _KVImage image{};
  image.alignRows = (data[0] & 0x80) != 0 ? 1 : 0;
  image.storage = (data[0] & 0x40) != 0 ? KV_STORAGE_MMF : KV_STORAGE_HEAP;
  std::int32_t type = -1;
  const KVResult r = KVImageLoadFromFile(&image, &type, path.c_str());
  if (r == KV_OK && !SoundPicture(image)) std::abort();
  if (r == KV_OK && (type < KV_FILETYPE_BMP || type > KV_FILETYPE_HDR)) std::abort();
  // A second load into the same record reuses or replaces its buffer.
  if (r == KV_OK && KVImageLoadFromFile(&image, nullptr, path.c_str()) != KV_OK) std::abort();
  KVImageFree(&image);
  return 0;
}
