// Plain PNG: the chunks walked and checked, the image data gathered and inflated at
// once, then each row unfiltered into the caller's sample order. Every
// doubt (a chunk libpng reads differently, a limit libpng sets, damage) answers "not
// plain", so that libpng reads the file and words what is wrong with it.
#include "pictures/png_plain_read.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pictures/whole_inflate.h"

namespace tpltool {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// libpng's own limits on what it reads (its build's user limits).
constexpr std::uint32_t kMostSide = 1000000;
constexpr std::uint32_t kMostChunkBytes = 8000000;
constexpr int kMostAncillaryChunks = 64;

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool TypeIs(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Ancillary chunks that leave libpng's 8-bit samples as they are; any other (tRNS,
// iCCP, one it does not know) sends the file to libpng. A gamma within 1 % of sRGB's
// is sRGB's to libpng, which then converts nothing.
bool LeavesSamples(const unsigned char* type, const unsigned char* data, std::uint32_t length) {
  if (TypeIs(type, "gAMA")) {
    if (length != 4) return false;
    const std::uint32_t gamma = Be32(data);
    return gamma >= 45000 && gamma <= 46000;
  }
  for (const char* kept : {"sRGB", "cHRM", "pHYs", "bKGD", "tEXt", "zTXt", "iTXt", "tIME", "sBIT"})
    if (TypeIs(type, kept)) return true;
  return false;
}

int ChannelsOf(PlainPngLayout layout) {
  return layout == PlainPngLayout::kGray ? 1 : layout == PlainPngLayout::kBgr ? 3 : 4;
}

int ColourTypeOf(PlainPngLayout layout) {
  return layout == PlainPngLayout::kGray ? 0 : layout == PlainPngLayout::kBgr ? 2 : 6;
}

std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row `in` under filter `filter` with `above` the row before (zeros for the first), into
// `row`, for pixels of Bpp bytes; false for a filter PNG does not have. The first pixel's
// left neighbour is zero.
template <std::size_t Bpp>
bool UnfilterRow(int filter, const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* row, std::size_t n) {
  switch (filter) {
    case 0: std::memcpy(row, in, n); return true;
    case 1:
      for (std::size_t i = 0; i < Bpp; ++i) row[i] = in[i];
      for (std::size_t i = Bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(in[i] + row[i - Bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(in[i] + above[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < Bpp; ++i) row[i] = static_cast<std::uint8_t>(in[i] + (above[i] >> 1));
      for (std::size_t i = Bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(in[i] + ((row[i - Bpp] + above[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < Bpp; ++i) row[i] = static_cast<std::uint8_t>(in[i] + above[i]);
      for (std::size_t i = Bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(in[i] + Paeth(row[i - Bpp], above[i], above[i - Bpp]));
      return true;
    default: return false;
  }
}

bool Unfilter(int filter, const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* row, std::size_t n,
              std::size_t bpp) {
  if (bpp == 4) return UnfilterRow<4>(filter, in, above, row, n);
  if (bpp == 3) return UnfilterRow<3>(filter, in, above, row, n);
  return UnfilterRow<1>(filter, in, above, row, n);
}

// A row in the file's order (R G B A) into the layout's (B G R A).
void PutRow(const std::uint8_t* row, std::uint8_t* out, std::size_t pixels, int channels) {
  if (channels == 1) {
    std::memcpy(out, row, pixels);
    return;
  }
  for (std::size_t x = 0; x < pixels; ++x, row += channels, out += channels) {
    out[0] = row[2];
    out[1] = row[1];
    out[2] = row[0];
    if (channels == 4) out[3] = row[3];
  }
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The IHDR chunk at the start: 8-bit samples of the layout's colour type, deflate,
// standard filters, no interlace, within libpng's limits and `max_pixels`.
bool ReadHeader(const unsigned char* p, std::size_t size, PlainPngLayout layout, std::uint64_t max_pixels,
                Header& h) {
  if (size < 8 + 25 || std::memcmp(p, kSignature, 8) != 0) return false;
  const unsigned char* chunk = p + 8;
  if (Be32(chunk) != 13 || !TypeIs(chunk + 4, "IHDR")) return false;
  if (crc32(0, chunk + 4, 17) != Be32(chunk + 21)) return false;
  const unsigned char* d = chunk + 8;
  h.width = Be32(d);
  h.height = Be32(d + 4);
  if (h.width == 0 || h.height == 0 || h.width > kMostSide || h.height > kMostSide) return false;
  if (std::uint64_t{h.width} * h.height > max_pixels) return false;
  return d[8] == 8 && d[9] == ColourTypeOf(layout) && d[10] == 0 && d[11] == 0 && d[12] == 0;
}

// Walks the chunks after IHDR and copies the data of the one run of IDAT chunks into
// `data`; false for a file that is not plain.
bool GatherImageData(const std::string& file, PixelBytes& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const std::size_t size = file.size();
  std::size_t at = 8 + 25;
  data.resize(size);  // more than the image data: every byte is written before it is read
  std::size_t gathered = 0;
  bool in_data = false, data_done = false;
  int ancillary = 0;
  while (size - at >= 12) {
    const std::uint32_t length = Be32(bytes + at);
    if (length > kMostChunkBytes || length > size - at - 12) return false;
    const unsigned char* type = bytes + at + 4;
    const unsigned char* chunk_data = type + 4;
    if (crc32(0, type, length + 4) != Be32(chunk_data + length)) return false;
    const std::size_t next = at + 12 + length;
    if (TypeIs(type, "IDAT")) {
      if (data_done) return false;  // a second run of image data
      in_data = true;
      std::memcpy(data.data() + gathered, chunk_data, length);
      gathered += length;
    } else if (TypeIs(type, "IEND")) {
      data.resize(gathered);
      return in_data && length == 0 && next == size;
    } else {
      if (in_data) data_done = true;
      if (data_done || ++ancillary > kMostAncillaryChunks || !LeavesSamples(type, chunk_data, length)) return false;
    }
    at = next;
  }
  return false;  // no IEND
}

}  // namespace

bool ReadPlainPng(const std::string& file, PlainPngLayout layout, std::uint64_t max_pixels, PlainPng& out) {
  Header h;
  if (!ReadHeader(reinterpret_cast<const unsigned char*>(file.data()), file.size(), layout, max_pixels, h))
    return false;
  PixelBytes data;
  if (!GatherImageData(file, data)) return false;
  const int channels = ChannelsOf(layout);
  const std::size_t stride = std::size_t{h.width} * static_cast<std::size_t>(channels);
  const std::size_t filtered = (stride + 1) * h.height;
  // The filtered rows are inflated into the picture's own buffer and unfiltered in place:
  // row y's samples go where row y's filtered bytes began, never past what is unread.
  out.rows.resize(filtered);
  std::uint8_t* buffer = out.rows.data();
  if (!InflateWhole(data.data(), data.size(), buffer, filtered)) return false;
  PixelBytes().swap(data);
  std::vector<std::uint8_t> above(stride, 0), row(stride);
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* in = buffer + y * (stride + 1);
    if (!Unfilter(in[0], in + 1, above.data(), row.data(), stride, static_cast<std::size_t>(channels))) return false;
    PutRow(row.data(), buffer + y * stride, h.width, channels);
    above.swap(row);
  }
  out.rows.resize(stride * h.height);
  out.width = static_cast<std::int32_t>(h.width);
  out.height = static_cast<std::int32_t>(h.height);
  return true;
}

}  // namespace tpltool
