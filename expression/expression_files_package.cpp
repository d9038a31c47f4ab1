// The walk through an expression package to its "dat" entry: file header, entry
// headers, skipped payloads. Only the headers are read; a skipped thumbnail is not.
#include <algorithm>
#include <cstring>

#include "expression/expression_files.h"

namespace raruz::expression {

namespace {
constexpr std::size_t kFileHeaderSize = 8;
constexpr std::size_t kEntryHeaderSize = 16;

std::uint32_t LittleEndian32(const std::byte* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

std::size_t SpanPackageBytes::ReadAt(std::uint64_t offset, std::span<std::byte> dst) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(dst.size(), bytes_.size() - offset);
  std::memcpy(dst.data(), bytes_.data() + offset, n);
  return n;
}

bool TagIs(const std::byte (&tag)[4], const char (&want)[4]) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (AsciiLower(static_cast<char>(tag[k])) != AsciiLower(want[k])) return false;
  }
  return tag[3] == std::byte{0};
}

PackageWalk FindPackageText(PackageBytes& bytes, PackageText& text) {
  std::byte fileHeader[kFileHeaderSize];
  if (bytes.ReadAt(0, fileHeader) < kFileHeaderSize) return PackageWalk::kShortHeader;
  std::byte fileTag[4];
  std::memcpy(fileTag, fileHeader, 4);
  if (!TagIs(fileTag, "pak")) return PackageWalk::kNotPackage;
  const auto count = static_cast<std::int32_t>(LittleEndian32(fileHeader + 4));

  // The count is not lowered per entry: with a positive count only "dat" or the end of
  // the file ends the search.
  std::uint64_t at = kFileHeaderSize;
  for (;;) {
    std::byte entry[kEntryHeaderSize];
    if (bytes.ReadAt(at, entry) < kEntryHeaderSize) return PackageWalk::kShortEntry;
    std::byte tag[4];
    std::memcpy(tag, entry, 4);
    const std::uint32_t size = LittleEndian32(entry + 8);
    at += kEntryHeaderSize;
    if (TagIs(tag, "dat")) {
      text = PackageText{at, size};
      return PackageWalk::kText;
    }
    at += size;
    if (count <= 0) {
      text = PackageText{at, 0};
      return PackageWalk::kText;
    }
  }
}

}  // namespace raruz::expression
