// Prints what the library makes of each image file named on the command line: the load's
// result, file type, size, format and resolution, a CRC-32 of the pixels, and the same of
// two resizes of the picture. Built for every platform; tests/crossbuild/same_pixels.sh
// compares the Linux build's lines with the Windows build's, byte for byte.
//   image_digest FILE...   (ASCII paths)
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/load/kv_image_load.h"
#include "image/resample/kv_image_resize.h"
#include "image/rgbe/rgbe.h"

namespace {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The visible bytes of every row, without the padding a stride may add.
std::uint32_t PixelCrc(const _KVImage& image) {
  const KVImagePixels pixels(image);
  if (pixels.data() == nullptr) return 0;
  std::uint32_t crc = 0;
  const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bytesPerPixel);
  for (std::int32_t y = 0; y < image.height; ++y) crc = Crc32(crc, pixels.row(image, y), row);
  return crc;
}

void PrintImage(const char* what, KVResult result, const _KVImage& image) {
  std::printf(" %s %s", what, KVResultName(result));
  if (result == KV_OK) {
    std::printf(" %dx%d format %u dpi %d,%d crc %08x", image.width, image.height, image.format,
                image.dpiX, image.dpiY, PixelCrc(image));
  }
}

// Paths reach the library as they are; only ASCII ones, so no code page is involved.
bool Widen(const char* path, std::wstring* wide) {
  for (const char* p = path; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) > 0x7F) return false;
    wide->push_back(static_cast<wchar_t>(*p));
  }
  return true;
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

}  // namespace

int main(int argc, char** argv) {
  KVRgbeSetReportSink(nullptr, nullptr);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::wstring path;
    if (!Widen(argv[i], &path)) {
      std::fprintf(stderr, "image_digest: %s: not an ASCII path\n", argv[i]);
      status = 2;
      continue;
    }
    _KVImage image{};
    std::int32_t type = -1;
    const KVResult loaded = KVImageLoadFromFile(&image, &type, path.c_str());
    std::printf("%s type %d", BaseName(argv[i]), loaded == KV_OK ? type : -1);
    PrintImage("load", loaded, image);
    if (loaded == KV_OK) {
      // One size down and one up, each side rounded differently.
      const std::int32_t sizes[2][2] = {{image.width * 2 / 3 + 1, image.height / 2 + 1},
                                        {image.width * 2 + 1, image.height * 3 / 2}};
      for (const auto& size : sizes) {
        _KVImage resized{};
        const KVResult r = KVImageResize(&image, size[0], size[1], &resized);
        PrintImage("resize", r, resized);
        KVImageFree(&resized);
      }
    }
    std::printf("\n");
    KVImageFree(&image);
  }
  if (std::fflush(stdout) != 0) status = 2;
  return status;
}
