// RGBE pixel data: the shared-exponent conversion to floats, flat pixels and run-length
// scanlines. The readers walk the stream's bytes in place and never step past them or
// past the row they fill.
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "image/rgbe/rgbe_steps.h"

namespace {

// 2^(e - 136) for every exponent byte, 0 for e = 0; the small ones are denormals.
constexpr std::array<float, 256> MakeScales() {
  std::array<float, 256> scales{};
  for (int e = 1; e < 256; ++e) {
    const int power = e - 136;
    const std::uint32_t bits = power >= -126 ? static_cast<std::uint32_t>(power + 127) << 23
                                             : std::uint32_t{1} << (power + 149);
    scales[static_cast<std::size_t>(e)] = std::bit_cast<float>(bits);
  }
  return scales;
}
constexpr std::array<float, 256> kScales = MakeScales();
static_assert(kScales[136] == 1.0f && kScales[137] == 2.0f && kScales[0] == 0.0f);

inline void Convert(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t e, float* out) {
  const float scale = kScales[e];
  out[0] = static_cast<float>(r) * scale;
  out[1] = static_cast<float>(g) * scale;
  out[2] = static_cast<float>(b) * scale;
}

// The next `count` bytes in place, or null with a read error when fewer are left: the
// data ended inside a pixel, a run or a block.
const std::uint8_t* Take(KV::imemorystream& stream, std::size_t count) {
  const auto unread = stream.rdbuf()->unread();
  if (unread.size() < count) {
    KVRgbeReportReadError(ENODATA);
    return nullptr;
  }
  stream.rdbuf()->consume(count);
  return reinterpret_cast<const std::uint8_t*>(unread.data());
}

// One component row of a run-length scanline: runs (a count above 128, then the value
// repeated count - 128 times) and literal blocks (a count of 1 to 128, then that many
// bytes). A block that would end past the row is bad data.
int ReadComponentRow(KV::imemorystream& stream, std::uint8_t* row, std::int32_t width) {
  const auto unread = stream.rdbuf()->unread();
  const auto* const begin = reinterpret_cast<const std::uint8_t*>(unread.data());
  const auto* const end = begin + unread.size();
  const auto* p = begin;
  std::int32_t x = 0;
  int status = 0;
  while (x < width) {
    if (end - p < 2) {
      KVRgbeReportReadError(ENODATA);
      status = -1;
      break;
    }
    const std::int32_t count = p[0];
    const std::uint8_t value = p[1];
    p += 2;
    const std::int32_t left = width - x;
    if (count > 128) {
      const std::int32_t n = count - 128;
      if (n > left) {
        KVRgbeReportFormatError("bad scanline data");
        status = -1;
        break;
      }
      std::memset(row + x, value, static_cast<std::size_t>(n));
      x += n;
      continue;
    }
    if (count == 0 || count > left) {
      KVRgbeReportFormatError("bad scanline data");
      status = -1;
      break;
    }
    if (end - p < count - 1) {
      KVRgbeReportReadError(ENODATA);
      status = -1;
      break;
    }
    row[x] = value;
    std::memcpy(row + x + 1, p, static_cast<std::size_t>(count - 1));
    p += count - 1;
    x += count;
  }
  stream.rdbuf()->consume(static_cast<std::size_t>(p - begin));
  return status;
}

int ReadRunLengthScanline(KV::imemorystream& stream, std::uint8_t* components,
                          std::int32_t width, float* out) {
  for (int c = 0; c < 4; ++c) {
    if (ReadComponentRow(stream, components + c * static_cast<std::ptrdiff_t>(width), width) < 0) {
      return -1;
    }
  }
  const std::uint8_t* r = components;
  const std::uint8_t* g = r + width;
  const std::uint8_t* b = g + width;
  const std::uint8_t* e = b + width;
  for (std::int32_t x = 0; x < width; ++x, out += 3) Convert(r[x], g[x], b[x], e[x], out);
  return 0;
}

}  // namespace

void KVRgbeToFloat(const std::uint8_t rgbe[4], float* rgb) {
  Convert(rgbe[0], rgbe[1], rgbe[2], rgbe[3], rgb);
}

int KVRgbeReadFlat(KV::imemorystream& stream, float* pixels, std::int64_t count) {
  if (count <= 0) return 0;
  const std::uint8_t* p = Take(stream, static_cast<std::size_t>(count) * 4);
  if (!p) return -1;
  for (std::int64_t i = 0; i < count; ++i, p += 4, pixels += 3) Convert(p[0], p[1], p[2], p[3], pixels);
  return 0;
}

int KVRgbeReadScanlines(KV::imemorystream& stream, float* pixels, std::int32_t width,
                        std::int32_t height) {
  const std::int64_t total = std::int64_t{width} * height;
  if (width < kRgbeMinRleWidth || width > kRgbeMaxRleWidth) {
    return KVRgbeReadFlat(stream, pixels, total);
  }
  std::unique_ptr<std::uint8_t[]> components;
  for (std::int32_t y = 0; y < height; ++y) {
    float* out = pixels + std::int64_t{y} * width * 3;
    const std::uint8_t* head = Take(stream, 4);
    if (!head) return -1;
    if (head[0] != 2 || head[1] != 2 || (head[2] & 0x80) != 0) {
      // Not a run-length scanline: the rest of the picture is flat, from this pixel on.
      KVRgbeToFloat(head, out);
      return KVRgbeReadFlat(stream, out + 3, total - std::int64_t{y} * width - 1);
    }
    if (((head[2] << 8) | head[3]) != width) {
      KVRgbeReportFormatError("wrong scanline width");
      return -1;
    }
    if (!components) {
      components.reset(new (std::nothrow) std::uint8_t[4 * static_cast<std::size_t>(width)]);
      if (!components) {
        KVRgbeReportError("unable to allocate buffer space");
        return -1;
      }
    }
    if (ReadRunLengthScanline(stream, components.get(), width, out) < 0) return -1;
  }
  return 0;
}

std::int64_t KVRgbeMinimumDataSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  std::int64_t row = std::int64_t{width} * 4;
  if (width >= kRgbeMinRleWidth && width <= kRgbeMaxRleWidth) {
    // Four bytes of scanline head, then per component row runs of at most 127 values,
    // two bytes each.
    const std::int64_t runs = (width + 126) / 127;
    row = std::min(row, 4 + 4 * 2 * runs);
  }
  return row * height;
}
