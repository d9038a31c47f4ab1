// What a picture's header says (its size, whether it has alpha, the resolution it
// states) read from its first bytes alone, so a picture too large to decode is still
// described. Every read is checked against the bytes given; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tpltool {

// The first bytes of a file that ReadPictureHeader looks at; a header that lies further
// in (a JPEG frame behind large metadata, a TIFF directory near the end) is not found.
inline constexpr std::size_t kPictureHeadBytes = 256 * 1024;

enum class PictureType { kBmp, kJpeg, kPng, kTga, kGif, kTiff, kRadiance };

struct PictureHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;  // decoded with an alpha channel
  // Dots per inch as the library reckons them, where the file states a unit.
  std::optional<std::int32_t> dpi_x, dpi_y;
};

// The header of a picture of `type`, from the file's first bytes; nothing when they do
// not hold a complete header of that kind, or give a size of 0 or over 2^31 - 1.
std::optional<PictureHeader> ReadPictureHeader(std::span<const std::byte> head, PictureType type);

}  // namespace tpltool
