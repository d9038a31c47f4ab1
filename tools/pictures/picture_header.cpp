// One small reader per kind of picture over a bounded view of its first bytes: a read
// past the view gives nothing, never a byte from beyond it.
#include "pictures/picture_header.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace tpltool {
namespace {

class Bytes {
 public:
  explicit Bytes(std::span<const std::byte> b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  std::uint32_t U8(std::uint64_t at) const { return Has(at, 1) ? static_cast<std::uint32_t>(b_[at]) : 0; }
  std::uint32_t Le16(std::uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
  std::uint32_t Be16(std::uint64_t at) const { return U8(at) << 8 | U8(at + 1); }
  std::uint32_t Le32(std::uint64_t at) const { return Le16(at) | Le16(at + 2) << 16; }
  std::uint32_t Be32(std::uint64_t at) const { return Be16(at) << 16 | Be16(at + 2); }
  bool Is(std::uint64_t at, std::string_view text) const {
    return Has(at, text.size()) && std::memcmp(b_.data() + at, text.data(), text.size()) == 0;
  }
  std::string_view Text(std::uint64_t at, std::size_t n) const {
    if (!Has(at, n)) return {};
    return {reinterpret_cast<const char*>(b_.data() + at), n};
  }

 private:
  std::span<const std::byte> b_;
};

// The library's reckoning of a stated resolution: per centimetre is rounded to whole
// dots per inch, per inch truncated, and a value beyond 32 bits held at its end.
std::int32_t Dpi(double resolution, bool per_centimetre) {
  const double dpi = per_centimetre ? resolution * 2.54 + 0.5 : resolution;
  if (std::isnan(dpi)) return 0;
  if (dpi >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (dpi <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(dpi);
}

void SetDpi(PictureHeader& h, double x, double y, bool per_centimetre) {
  h.dpi_x = Dpi(x, per_centimetre);
  h.dpi_y = Dpi(y, per_centimetre);
}

// Chunks up to the image data: the size and colour type, a transparency chunk, the
// physical size in pixels per metre.
std::optional<PictureHeader> Png(const Bytes& b) {
  if (!b.Is(0, "\x89PNG\r\n\x1a\n") || !b.Is(12, "IHDR") || !b.Has(16, 13)) return std::nullopt;
  PictureHeader h;
  h.width = b.Be32(16);
  h.height = b.Be32(20);
  const std::uint32_t colour = b.U8(25);
  h.alpha = colour == 4 || colour == 6;
  for (std::uint64_t at = 8; b.Has(at, 12);) {
    const std::uint64_t length = b.Be32(at);
    const std::string_view type = b.Text(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tRNS") h.alpha = true;
    if (type == "pHYs" && length >= 9 && b.Has(at + 8, 9) && b.U8(at + 16) == 1)
      SetDpi(h, b.Be32(at + 8) / 100.0, b.Be32(at + 12) / 100.0, true);
    at += 12 + length;
  }
  return h;
}

// Markers up to the first frame header; the JFIF segment gives the density.
std::optional<PictureHeader> Jpeg(const Bytes& b) {
  if (b.U8(0) != 0xFF || b.U8(1) != 0xD8) return std::nullopt;
  PictureHeader h;
  for (std::uint64_t at = 2; b.Has(at, 4);) {
    if (b.U8(at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = b.U8(at + 1);
    if (marker == 0xFF) {  // fill bytes before a marker
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
    const std::uint32_t length = b.Be16(at + 2);
    if (length < 2) return std::nullopt;
    const std::uint64_t body = at + 4;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || !b.Has(body, 6)) return std::nullopt;
      h.height = b.Be16(body + 1);
      h.width = b.Be16(body + 3);
      return h;
    }
    if (marker == 0xE0 && length >= 14 && b.Is(body, std::string_view("JFIF\0", 5))) {
      const std::uint32_t units = b.U8(body + 7);
      if (units == 1 || units == 2) SetDpi(h, b.Be16(body + 8), b.Be16(body + 10), units == 2);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// The file header and the bitmap header (the old 12-byte form or any later one).
std::optional<PictureHeader> Bmp(const Bytes& b) {
  if (!b.Is(0, "BM") || !b.Has(14, 4)) return std::nullopt;
  const std::uint32_t size = b.Le32(14);
  PictureHeader h;
  if (size == 12 && b.Has(14, 12)) {
    h.width = b.Le16(18);
    h.height = b.Le16(20);
    return h;
  }
  if (size < 40 || !b.Has(14, 40)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(b.Le32(18));
  const auto height = static_cast<std::int32_t>(b.Le32(22));
  if (width <= 0 || height == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  h.width = static_cast<std::uint32_t>(width);
  h.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  h.alpha = b.Le16(28) == 32 && size >= 56 && b.Has(14, 56) && b.Le32(54) != 0;
  const std::uint32_t x = b.Le32(38), y = b.Le32(42);
  if (x != 0 || y != 0) SetDpi(h, x / 100.0, y / 100.0, true);
  return h;
}

std::optional<PictureHeader> Gif(const Bytes& b) {
  if (!b.Is(0, "GIF87a") && !b.Is(0, "GIF89a")) return std::nullopt;
  if (!b.Has(6, 4)) return std::nullopt;
  PictureHeader h;
  h.width = b.Le16(6);
  h.height = b.Le16(8);
  // Extensions before the first picture: a graphic control with a transparent colour
  // gives the picture alpha.
  const std::uint32_t flags = b.U8(10);
  std::uint64_t at = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
  while (b.Has(at, 2) && b.U8(at) == 0x21) {
    const std::uint32_t label = b.U8(at + 1);
    at += 2;
    if (label == 0xF9 && b.U8(at) >= 4 && b.Has(at, 2) && (b.U8(at + 1) & 1) != 0) h.alpha = true;
    while (b.Has(at, 1) && b.U8(at) != 0) at += 1 + b.U8(at);  // the sub-blocks
    ++at;
  }
  return h;
}

// TGA has no signature: the header's types and depths must be ones it defines.
std::optional<PictureHeader> Tga(const Bytes& b) {
  if (!b.Has(0, 18)) return std::nullopt;
  const std::uint32_t map = b.U8(1), type = b.U8(2), depth = b.U8(16);
  const bool known_type = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (map > 1 || !known_type || (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
    return std::nullopt;
  PictureHeader h;
  h.width = b.Le16(12);
  h.height = b.Le16(14);
  h.alpha = (b.U8(17) & 0x0F) != 0;
  return h;
}

// The first directory's size, samples and resolution tags, in either byte order.
std::optional<PictureHeader> Tiff(const Bytes& b) {
  const bool little = b.Is(0, std::string_view("II*\0", 4));
  if (!little && !b.Is(0, std::string_view("MM\0*", 4))) return std::nullopt;
  const auto u16 = [&](std::uint64_t at) { return little ? b.Le16(at) : b.Be16(at); };
  const auto u32 = [&](std::uint64_t at) { return little ? b.Le32(at) : b.Be32(at); };
  const std::uint64_t ifd = u32(4);
  if (!b.Has(ifd, 2)) return std::nullopt;
  const std::uint32_t count = u16(ifd);
  if (!b.Has(ifd + 2, std::uint64_t{count} * 12)) return std::nullopt;
  PictureHeader h;
  double res_x = 0, res_y = 0;
  std::uint32_t unit = 2;
  const auto rational = [&](std::uint64_t entry) {
    const std::uint64_t at = u32(entry + 8);
    if (!b.Has(at, 8) || u32(at + 4) == 0) return 0.0;
    return static_cast<double>(u32(at)) / u32(at + 4);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + std::uint64_t{i} * 12;
    const std::uint32_t tag = u16(entry), type = u16(entry + 2);
    const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
    if (tag == 256) h.width = value;
    if (tag == 257) h.height = value;
    if (tag == 338) h.alpha = true;
    if (tag == 282 && type == 5) res_x = rational(entry);
    if (tag == 283 && type == 5) res_y = rational(entry);
    if (tag == 296) unit = value;
  }
  if ((res_x > 0 || res_y > 0) && (unit == 2 || unit == 3)) SetDpi(h, res_x, res_y, unit == 3);
  return h;
}

// The header lines up to the blank line, then the size line "-Y height +X width".
std::optional<PictureHeader> Radiance(const Bytes& b) {
  if (!b.Is(0, "#?")) return std::nullopt;
  std::uint64_t at = 0;
  for (bool blank = false; !blank;) {
    std::uint64_t end = at;
    while (b.Has(end, 1) && b.U8(end) != '\n') ++end;
    if (!b.Has(end, 1)) return std::nullopt;
    blank = end == at;
    at = end + 1;
  }
  std::uint64_t end = at;
  while (b.Has(end, 1) && b.U8(end) != '\n' && end - at < 64) ++end;
  const std::string_view line = b.Text(at, static_cast<std::size_t>(end - at));
  unsigned long long height = 0, width = 0;
  char text[65] = {};
  line.copy(text, 64);
  int used = 0;
  if (std::sscanf(text, "-Y %llu +X %llu%n", &height, &width, &used) != 2 || used == 0) return std::nullopt;
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return std::nullopt;
  PictureHeader h;
  h.width = static_cast<std::uint32_t>(width);
  h.height = static_cast<std::uint32_t>(height);
  return h;
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::span<const std::byte> head, PictureType type) {
  const Bytes b(head);
  std::optional<PictureHeader> h;
  switch (type) {
    case PictureType::kBmp: h = Bmp(b); break;
    case PictureType::kJpeg: h = Jpeg(b); break;
    case PictureType::kPng: h = Png(b); break;
    case PictureType::kTga: h = Tga(b); break;
    case PictureType::kGif: h = Gif(b); break;
    case PictureType::kTiff: h = Tiff(b); break;
    case PictureType::kRadiance: h = Radiance(b); break;
  }
  // A size the image record cannot hold is no header the library would read either.
  constexpr std::uint32_t kLargest = 0x7FFFFFFF;
  if (h && (h->width == 0 || h->height == 0 || h->width > kLargest || h->height > kLargest)) return std::nullopt;
  return h;
}

}  // namespace tpltool
