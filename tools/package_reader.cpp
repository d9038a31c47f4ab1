// Walks a package file's entries with every size checked against the bytes left.
#include "package_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "tool_error.h"

namespace tpltool {
namespace {

// Reads a whole package file into memory and cuts it into tagged entries, then decodes an entry
// that holds a raw image. The walk stops at the first entry whose payload runs past the file, and
// DecodeRawImage refuses such an entry by its truncated flag.
std::uint32_t U32(const std::uint8_t* p) {
  // Little-endian: bytes 10 01 00 00 (hex) give 272. The top byte is widened before its shift,
  // which could otherwise reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::string Tag(const std::uint8_t* p) {
  std::string tag(reinterpret_cast<const char*>(p), 4);
  // Cuts at the first zero byte, so "thm" padded with a zero compares equal to "thm"; a full
  // four-character tag stays whole.
  tag.resize(std::strlen(tag.c_str()));
  return tag;
}

}  // namespace

Package ReadPackage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FileError(path, "cannot open the file");
  // In blocks: a byte at a time through the stream takes milliseconds per megabyte.
  std::vector<std::uint8_t> bytes;
  char block[1 << 16];
  // The last, short block makes read fail while gcount is still positive; without the second test
  // the file's tail would be lost.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.insert(bytes.end(), block, block + in.gcount());
  if (bytes.size() < 8) FileError(path, "not a package: shorter than its 8-byte header");
  Package pkg;
  pkg.tag = Tag(bytes.data());
  pkg.count = static_cast<std::int32_t>(U32(bytes.data() + 4));
  std::size_t at = 8;
  // at never passes the size, so the subtraction cannot wrap. The header's count does not steer
  // the loop, and a tail under 16 bytes is ignored.
  while (bytes.size() - at >= 16) {
    PackageEntry e;
    e.tag = Tag(&bytes[at]);
    e.value = U32(&bytes[at + 4]);
    e.size = U32(&bytes[at + 8]);
    at += 16;
    // With the payload cut short there is no next header to find, so the entry is kept without
    // payload and the walk ends.
    if (e.size > bytes.size() - at) {
      e.truncated = true;
      pkg.entries.push_back(std::move(e));
      break;
    }
    e.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + e.size));
    at += e.size;
    pkg.entries.push_back(std::move(e));
  }
  return pkg;
}

bool DecodeRawImage(const PackageEntry& entry, int* width, int* height, std::uint32_t* format,
                    RgbaImage* rgba) {
  if (entry.truncated || entry.payload.size() < 12) return false;
  const auto w = static_cast<std::int32_t>(U32(entry.payload.data()));
  const auto h = static_cast<std::int32_t>(U32(entry.payload.data() + 4));
  const std::uint32_t f = U32(entry.payload.data() + 8);
  // The format indexes kKVBytesPerPixel below, so it is checked first.
  if (w < 0 || h < 0 || f >= kKVFormatCount) return false;
  const std::uint64_t need = std::uint64_t(w) * std::uint64_t(kKVBytesPerPixel[f]) * std::uint64_t(h);
  // The match must be exact: 2 x 3 pixels of 4 bytes need 24, hence a payload of 36 with the
  // 12-byte header.
  if (need != entry.payload.size() - 12) return false;
  *width = w;
  *height = h;
  *format = f;
  if (rgba) {
    // Borrow the payload as a packed image so one conversion serves every source.
    _KVImage view{};
    view.width = w;
    view.height = h;
    view.format = f;
    view.bytesPerPixel = kKVBytesPerPixel[f];
    view.stride = w * kKVBytesPerPixel[f];
    view.storage = KV_STORAGE_BORROWED;
    view.pixels = const_cast<std::uint8_t*>(entry.payload.data() + 12);
    *rgba = ToRgba(view, entry.tag + " entry");
  }
  return true;
}

}  // namespace tpltool
