// The checks on a file's bytes before they reach the codec library: the signature
// that picks the coder, the pixel bound of each format, and the TIFF directory bounds.
#include "image/kv_image_load_checks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace raruz::image_load {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, const char* signature, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

struct CoderRow {
  KVFileType type;
  const char* coder;
  // The densest coding of the format, in pixels per byte of file:
  //   BMP   a run-length skip moves 255 x 255 pixels in 4 bytes
  //   JPEG  a Huffman-coded 8 x 8 block takes at least one bit
  //   PNG   deflate gives at most 1032 bytes per byte, 8 one-bit pixels each
  //   TGA   a run packet gives 128 pixels for a count byte and one 8-bit pixel
  //   GIF   a 12-bit code stands for at most 4096 pixels
  //   TIFF  an LZW code stands for at most 4096 bytes, 8 one-bit pixels each
  std::uint64_t pixelsPerByte;
};

constexpr CoderRow kCoders[] = {
    {KV_FILETYPE_BMP, "BMP", 255 * 255 / 4},  {KV_FILETYPE_JPEG, "JPEG", 64 * 8},
    {KV_FILETYPE_PNG, "PNG", 1032 * 8},       {KV_FILETYPE_TGA, "TGA", 128 / 2},
    {KV_FILETYPE_GIF, "GIF", 4096 * 8 / 12},  {KV_FILETYPE_TIFF, "TIFF", 4096 * 8 * 8 / 12},
};

// Pictures up to this many pixels pass whatever the file's size.
constexpr std::uint64_t kPixelFloor = std::uint64_t{1} << 20;

const CoderRow* FindCoder(KVFileType type) {
  for (const CoderRow& row : kCoders) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// One TIFF directory's byte order and widths: classic (32-bit offsets) or big (64-bit).
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian)
      : bytes_(bytes), big_endian_(bigEndian) {}

  // False when the `width` bytes at `offset` are not all inside the file.
  bool Read(std::uint64_t offset, unsigned width, std::uint64_t* value) const {
    if (offset > bytes_.size() || bytes_.size() - offset < width) return false;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = big_endian_ ? 8 * (width - 1 - i) : 8 * i;
      v |= std::uint64_t{bytes_[offset + i]} << shift;
    }
    *value = v;
    return true;
  }
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= length;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

// Bytes per value of a TIFF field type; 0 for a type the reader ignores.
std::uint64_t TiffTypeSize(std::uint64_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
  }
}

}  // namespace

KVFileType SniffFileType(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return KV_FILETYPE_PNG;
  if (StartsWith(bytes, "\xff\xd8\xff", 3)) return KV_FILETYPE_JPEG;
  if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return KV_FILETYPE_GIF;
  if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4) ||
      StartsWith(bytes, "II+\0", 4) || StartsWith(bytes, "MM\0+", 4)) {
    return KV_FILETYPE_TIFF;
  }
  if (StartsWith(bytes, "BM", 2)) return KV_FILETYPE_BMP;
  return KV_FILETYPE_UNKNOWN;
}

const char* CoderName(KVFileType type) {
  const CoderRow* row = FindCoder(type);
  return row ? row->coder : nullptr;
}

std::uint64_t MaxPixelsFor(KVFileType type, std::uint64_t bytes) {
  const CoderRow* row = FindCoder(type);
  if (row == nullptr) return 0;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - kPixelFloor;
  if (bytes > limit / row->pixelsPerByte) return std::numeric_limits<std::uint64_t>::max();
  return kPixelFloor + bytes * row->pixelsPerByte;
}

KVResult CheckPictureSize(std::uint32_t columns, std::uint32_t rows, KVFileType type,
                          std::uint64_t bytes, bool alignRows) {
  const std::uint64_t pixels = std::uint64_t{columns} * rows;
  const std::uint32_t limit = KVImageGetPixelLimit();
  if (limit != 0 && pixels > limit) return KV_E_OUTOFMEMORY;
  if (columns == 0 || rows == 0 || pixels > MaxPixelsFor(type, bytes)) {
    return KV_E_IO;  // the header claims what the data cannot hold
  }
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  std::int32_t stride = 0;
  std::int32_t size = 0;
  if (columns > kMax || rows > kMax ||
      !KVImageBufferSize(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows),
                         KV_FORMAT_BGRA32, alignRows, &stride, &size)) {
    return KV_E_INVALIDARG;  // no image record can hold it
  }
  return KV_OK;
}

bool TiffDirectoryInBounds(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || (bytes[0] != 'I' && bytes[0] != 'M') || bytes[1] != bytes[0]) {
    return false;
  }
  const TiffReader tiff(bytes, bytes[0] == 'M');
  std::uint64_t magic = 0;
  tiff.Read(2, 2, &magic);
  const bool big = magic == 43;
  if (magic != 42 && !big) return false;
  // Classic directories count entries in 16 bits and hold 4 value bytes in place;
  // big ones use 64-bit counts and offsets and hold 8.
  const unsigned word = big ? 8 : 4;
  const unsigned countWidth = big ? 8 : 2;
  const std::uint64_t entrySize = big ? 20 : 12;
  std::uint64_t directory = 0;
  std::uint64_t entries = 0;
  if (!tiff.Read(big ? 8 : 4, word, &directory) || !tiff.Read(directory, countWidth, &entries)) {
    return false;
  }
  const std::uint64_t first = directory + countWidth;
  if (entries > bytes.size() / entrySize || !tiff.Contains(first, entries * entrySize)) {
    return false;
  }
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = first + i * entrySize;
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    tiff.Read(entry + 2, 2, &type);
    tiff.Read(entry + 4, word, &count);
    const std::uint64_t size = TiffTypeSize(type);
    if (size == 0) continue;  // an unknown type is skipped by the reader as well
    if (count > std::numeric_limits<std::uint64_t>::max() / size) return false;
    if (count * size <= word) continue;  // the value is held in the entry itself
    std::uint64_t offset = 0;
    tiff.Read(entry + 4 + word, word, &offset);
    if (!tiff.Contains(offset, count * size)) return false;
  }
  return true;
}

KVResult CheckPngHeader(std::span<const std::uint8_t> bytes, bool alignRows) {
  // The first chunk is the header: its length and "IHDR" at 8, width and height at 16
  // and 20, big-endian.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return KV_OK;
  const auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  return CheckPictureSize(word(16), word(20), KV_FILETYPE_PNG, bytes.size(), alignRows);
}

}  // namespace raruz::image_load
